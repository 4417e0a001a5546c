// The fault layers' logs read by verb.
#include "tests/support/CallLog.h"

#include <algorithm>

namespace zm {

namespace {

// Splits a log by comparing the text before a call's first space as a whole, so the verb "open"
// does not pick up "opened x". Both filters rest on this one test, so for the same verbs they
// divide a log between them without loss or overlap.
bool hasVerb(const std::string& call, std::initializer_list<const char*> verbs) {
  const std::string verb = verbOf(call);
  return std::any_of(verbs.begin(), verbs.end(), [&verb](const char* v) { return verb == v; });
}

}  // namespace

// Without a space, find gives npos and substr takes the whole string, so "free" stays "free".
std::string verbOf(const std::string& call) { return call.substr(0, call.find(' ')); }

std::vector<std::string> callsOf(const std::vector<std::string>& log,
                                 std::initializer_list<const char*> verbs) {
  std::vector<std::string> kept;
  for (const std::string& call : log)
    if (hasVerb(call, verbs)) kept.push_back(call);
  return kept;
}

std::vector<std::string> callsOtherThan(const std::vector<std::string>& log,
                                        std::initializer_list<const char*> verbs) {
  std::vector<std::string> kept;
  for (const std::string& call : log)
    if (!hasVerb(call, verbs)) kept.push_back(call);
  return kept;
}

}  // namespace zm
