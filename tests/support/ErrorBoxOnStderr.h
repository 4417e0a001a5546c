#pragma once

// The error box of the test programs and the benchmarks, which no one is
// there to answer: what a box would show, written to stderr.

#include "transfer/errors.h"

namespace zm {

// Stands in for the error box where no one is there to press OK: what the box
// would show goes to stderr as "caption\nmessage\n". Installs itself for the
// lifetime of the process once made.
class ErrorBoxOnStderr : public ErrorBox {
 public:
  ErrorBoxOnStderr() { useErrorBox(*this); }
  ErrorBoxOnStderr(const ErrorBoxOnStderr&) = delete;
  ErrorBoxOnStderr& operator=(const ErrorBoxOnStderr&) = delete;

  void show(const char* caption, const char* message) override;
};

}  // namespace zm
