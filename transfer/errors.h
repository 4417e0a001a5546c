#pragma once

#include <initializer_list>

#include "transfer/PathBuffer.h"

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

// The installed box; one must have been installed before the first failure.
ErrorBox& errorBox();
void useErrorBox(ErrorBox& box);

// The error box, then the end of the process with status -1.
[[noreturn]] void reportError(const char* caption, const char* message);
// The error box of a connection attempt that failed, then the end of that
// attempt and of the process with status -1.
[[noreturn]] void reportConnectionFailure(const char* caption, const char* message);

// The box of a failure that has no box of its own, naming `what` went wrong,
// then the end of the process with status -1.
[[noreturn]] void reportUnexpectedFailure(const char* what);

// Refuses a path, made of these parts, that does not fit its buffer.
[[noreturn]] void reportPathTooLong(std::initializer_list<const char*> parts);
[[noreturn]] void reportPathTooLong(std::initializer_list<const char16_t*> parts);

// Appends `parts`, each converted to the path's width, to `path`; refuses the
// path, with what it held before and the parts, when they do not all fit.
void appendOrRefuse(NarrowPath& path, std::initializer_list<const char*> parts);
void appendOrRefuse(NarrowPath& path, std::initializer_list<const char16_t*> parts);
void appendOrRefuse(WidePath& path, std::initializer_list<const char*> parts);
void appendOrRefuse(WidePath& path, std::initializer_list<const char16_t*> parts);

}  // namespace zm
