#pragma once

// The plan of faults that both sides' fakes share: which call of an operation
// fails, which path makes it fail, and what runs as a call comes.

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace zm {

// Which calls of a fake's operations fail: the nth call of an operation, or
// every call whose path holds a given text; and what runs when a call comes.
template <typename Op>
class FaultPlan {
 public:
  void failCall(Op op, int nth) { failingCall[op] = nth; }
  void failPath(Op op, const std::string& text) { failingPath[op] = text; }
  // Runs `action` when the nth call of op comes, before the call is made.
  void atCall(Op op, int nth, std::function<void()> action) {
    watchedCall[op] = {nth, std::move(action)};
  }
  // Runs `hook` at every call of any operation, before the call is made;
  // the call fails when it returns true. One hook shared by both sides'
  // fakes counts the calls of a whole run.
  void onEachCall(std::function<bool()> hook) { eachCall = std::move(hook); }

 protected:
  // Counts the call, runs what waits for it, and tells whether it is to fail.
  bool fails(Op op, const std::string* path) {
    const int call = ++counted[op];
    if (eachCall && eachCall()) return true;
    auto watched = watchedCall.find(op);
    if (watched != watchedCall.end() && watched->second.first == call) watched->second.second();
    auto nth = failingCall.find(op);
    if (nth != failingCall.end() && nth->second == call) return true;
    auto text = failingPath.find(op);
    return path != nullptr && text != failingPath.end() &&
           path->find(text->second) != std::string::npos;
  }

 private:
  std::map<Op, int> failingCall;
  std::map<Op, std::string> failingPath;
  std::map<Op, std::pair<int, std::function<void()>>> watchedCall;
  std::map<Op, int> counted;
  std::function<bool()> eachCall;
};

}  // namespace zm
