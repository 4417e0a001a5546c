// The installed error box and the ends of a run through it: each box ends
// with what to do next.

#include "transfer/errors.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "transfer/messages.h"
#include "transfer/remedies.h"

namespace zm {

namespace {

// Until a box is installed, a failure still says what it is, on standard
// error.
class StandardErrorBox : public ErrorBox {
 public:
  void show(const char* caption, const char* message) override {
    std::fprintf(stderr, "%s\n%s\n", caption, message);
    std::fflush(stderr);
  }
};

StandardErrorBox standardErrorBox;
ErrorBox* installedBox = &standardErrorBox;

}  // namespace

ErrorBox& errorBox() { return *installedBox; }

void useErrorBox(ErrorBox& box) { installedBox = &box; }

void reportError(const char* caption, const char* message) {
  errorBox().show(caption, withRemedy(caption, message).c_str());
  std::exit(-1);
}

void reportErrorAndRelease(const char* caption, const char* message, void (*release)()) {
  errorBox().show(caption, withRemedy(caption, message).c_str());
  release();
  std::exit(-1);
}

void reportUnexpectedFailure(const char* what) {
  std::string message = messages::unexpectedFailure;
  message += what;
  reportError(messages::processFailed, message.c_str());
}

}  // namespace zm
