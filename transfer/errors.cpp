// The installed error box and the ends of a run through it.

#include "transfer/errors.h"

#include <cstdlib>
#include <string>

#include "transfer/messages.h"

namespace zm {

namespace {

ErrorBox* installedBox = nullptr;

}  // namespace

ErrorBox& errorBox() { return *installedBox; }

void useErrorBox(ErrorBox& box) { installedBox = &box; }

void reportError(const char* caption, const char* message) {
  errorBox().show(caption, message);
  std::exit(-1);
}

void reportErrorAndRelease(const char* caption, const char* message, void (*release)()) {
  errorBox().show(caption, message);
  release();
  std::exit(-1);
}

void reportUnexpectedFailure(const char* what) {
  std::string message = messages::unexpectedFailure;
  message += what;
  reportError(messages::processFailed, message.c_str());
}

}  // namespace zm
