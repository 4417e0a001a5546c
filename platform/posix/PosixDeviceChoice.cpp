// The device on POSIX desktops: always the folder device, named by the
// environment; nothing here but the choice and how the name is read.
#include <cstdlib>

#include "platform/DeviceAccess.h"
#include "platform/FolderDevice.h"

namespace zm {

// Names on POSIX are bytes, taken as they come.
std::filesystem::path deviceFolderSetting() {
  const char* folder = std::getenv(deviceFolderVariable);
  return folder == nullptr ? std::filesystem::path() : std::filesystem::path(folder);
}

// On POSIX desktops the device is reached as a mounted folder.
DeviceAccess& platformDeviceAccess() {
  static FolderDevice device;
  return device;
}

}  // namespace zm
