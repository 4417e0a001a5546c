#include "transfer/errors.h"

#include <cstdlib>
#include <string>

#include "platform/DeviceAccess.h"
#include "transfer/text.h"

namespace {

ErrorBox* installedBox = nullptr;

[[noreturn]] void refusePath(const std::string& path) {
  std::string message = "Sorry, this path is too long for me:\n";
  message += path;
  reportError("Process failed", message.c_str());
}

}  // namespace

ErrorBox& errorBox() { return *installedBox; }

void useErrorBox(ErrorBox& box) { installedBox = &box; }

void reportError(const char* caption, const char* message) {
  errorBox().show(caption, message);
  std::exit(-1);
}

void reportConnectionFailure(const char* caption, const char* message) {
  errorBox().show(caption, message);
  deviceAccess().deviceDisconnect();
  std::exit(-1);
}

void reportPathTooLong(std::initializer_list<const char*> parts) {
  std::string path;
  for (const char* part : parts) path += part;
  refusePath(path);
}

void reportPathTooLong(std::initializer_list<const char16_t*> parts) {
  std::string path;
  for (const char16_t* part : parts) path += toNarrow(part);
  refusePath(path);
}
