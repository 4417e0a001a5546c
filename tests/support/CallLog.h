#pragma once

// The fault layers' logs read by verb: each logged call is its verb, then a
// space and the path it names, or its verb alone ("free").

#include <initializer_list>
#include <string>
#include <vector>

namespace zm {

std::string verbOf(const std::string& call);
// The calls of `log` whose verb is one of `verbs`, in the log's order.
std::vector<std::string> callsOf(const std::vector<std::string>& log,
                                 std::initializer_list<const char*> verbs);
// The calls of `log` whose verb is none of `verbs`, in the log's order.
std::vector<std::string> callsOtherThan(const std::vector<std::string>& log,
                                        std::initializer_list<const char*> verbs);

}  // namespace zm
