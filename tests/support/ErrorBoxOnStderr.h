#pragma once

// The error box of the tests, and what it checks as it is shown.

#include <string>
#include <vector>

#include "transfer/errors.h"

namespace zm {

// Stands in for the error box where no one is there to press OK: what the box
// would show goes to stderr as "caption\nmessage\n", followed by a line
// "still open: what" for each handle a stand-in knows to be open while the
// box is up, which no box test expects. Installs itself for the lifetime of
// the process once made.
class ErrorBoxOnStderr : public ErrorBox {
 public:
  ErrorBoxOnStderr() { useErrorBox(*this); }
  ErrorBoxOnStderr(const ErrorBoxOnStderr&) = delete;
  ErrorBoxOnStderr& operator=(const ErrorBoxOnStderr&) = delete;

  void show(const char* caption, const char* message) override;
};

// A stand-in for the desktop or the device that knows which of the handles
// the transfer code opened through it are open, the marker's lock excepted,
// which a box keeps held: the box asks each that lives.
class KnowsOpenHandles {
 public:
  KnowsOpenHandles(const KnowsOpenHandles&) = delete;
  KnowsOpenHandles& operator=(const KnowsOpenHandles&) = delete;
  // What each open handle was opened on.
  virtual std::vector<std::string> stillOpen() const = 0;

 protected:
  KnowsOpenHandles();
  virtual ~KnowsOpenHandles();
};

}  // namespace zm
