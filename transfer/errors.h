#pragma once

// The error convention of the transfer code: the installed box, then the end
// of the process. Reaches neither the desktop nor the device.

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

// The error box, its message followed by the remedy of its row of
// transfer/boxes.def, then the end of the process with status -1.
[[noreturn]] void reportError(const char* caption, const char* message);
// The same, with `release` called between the two: for what the end of the
// process would leave held outside it, such as the device's connection.
[[noreturn]] void reportErrorAndRelease(const char* caption, const char* message,
                                        void (*release)());

// The box of a failure that has no box of its own, naming `what` went wrong,
// then the end of the process with status -1.
[[noreturn]] void reportUnexpectedFailure(const char* what);

}  // namespace zm
