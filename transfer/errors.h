#pragma once

// The error convention of the transfer code: the installed box, then the end
// of the process, with what the box must not outlive given back first.
// Reaches neither the desktop nor the device.

#include <functional>
#include <string>
#include <utility>

#include "transfer/boxes.h"

namespace zm {

// Where the transfer code shows what went wrong. The program's window
// installs its modal box at start-up; tests, fuzzers and benchmarks install
// their own.
class ErrorBox {
 public:
  virtual ~ErrorBox() = default;
  // Returns when the user has seen the caption and the message.
  virtual void show(const char* caption, const char* message) = 0;
};

// The installed box; before any is, one that writes the caption and the
// message to standard error.
ErrorBox& errorBox();
void useErrorBox(ErrorBox& box);

// A release that the end of a run through a box must not skip: the end
// runs no destructor, and the box holds the process until the user answers
// it, so that a handle left open would keep a file from other programs, or
// a file cut short would stay. Registered while it lives; reportError runs
// the releases still registered, the latest first, before the box, or after
// it for what the user's answer must still find held (the device's
// connection, which the box of a failed connection reports on). What the
// box itself must keep held, such as the marker's lock that keeps a second
// copy out, registers none.
class BoxRelease {
 public:
  enum class When { beforeBox, afterBox };

  BoxRelease(When when, std::function<void()> release);
  explicit BoxRelease(std::function<void()> release)
      : BoxRelease(When::beforeBox, std::move(release)) {}
  BoxRelease(const BoxRelease&) = delete;
  BoxRelease& operator=(const BoxRelease&) = delete;
  ~BoxRelease() { unregister(); }

  // Runs, the latest first, each release still registered for `when`, each
  // unregistered before it runs.
  static void runAll(When when);

 private:
  void unregister();

  When when;
  std::function<void()> release;
  BoxRelease* earlier;
  BoxRelease* later = nullptr;
};

// The error box `box` (its message, with the run's `part` where it has one,
// then its remedy), then the end of the process with status -1; the
// releases registered run before and after the box.
[[noreturn]] void reportError(const Box& box);
[[noreturn]] void reportError(const BoxWithPart& box, const std::string& part);
// The same, the box's message followed by `note`, where there is one, as a
// paragraph of its own.
[[noreturn]] void reportErrorWithNote(const Box& box, const std::string& note);

// The box of a failure that has no box of its own, naming `what` went wrong,
// then the end of the process with status -1.
[[noreturn]] void reportUnexpectedFailure(const char* what);

}  // namespace zm
