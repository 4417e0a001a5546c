#include <cstdlib>

#include "app/ZMInstallMGR.h"

void ZMInstallMGR::reportError(const char* caption, const char* message) {
  showErrorBox(caption, message);
  std::exit(-1);
}

void ZMInstallMGR::reportPathTooLong(std::initializer_list<const char*> parts) {
  FXString message("Sorry, this path is too long for me:\n");
  for (const char* part : parts) message.append(part);
  reportError("Process failed", message.text());
}

void ZMInstallMGR::reportPathTooLong(std::initializer_list<const DeviceChar*> parts) {
  FXString message("Sorry, this path is too long for me:\n");
  for (const DeviceChar* part : parts) message.append(toNarrow(part));
  reportError("Process failed", message.text());
}
