// The device on POSIX desktops: always the folder device, named by the
// environment; nothing here but the choice, how the name is read and
// whether a file system is mounted on the folder.
#include <sys/stat.h>

#include <cstdlib>

#include "platform/DeviceAccess.h"
#include "platform/FolderDevice.h"

namespace zm {

// Names on POSIX are bytes, taken as they come.
std::filesystem::path deviceFolderSetting() {
  const char* folder = std::getenv(deviceFolderVariable);
  return folder == nullptr ? std::filesystem::path() : std::filesystem::path(folder);
}

// A mount point's device number is its own file system's, and its parent's
// that of the file system it is mounted on; "/" is its own parent, but never
// empty. A folder that cannot be compared is taken for a mount point.
bool sharesItsParentsFileSystem(const std::filesystem::path& folder) {
  struct stat own {};
  struct stat parent {};
  return stat(folder.c_str(), &own) == 0 && stat(folder.parent_path().c_str(), &parent) == 0 &&
         own.st_dev == parent.st_dev;
}

// On POSIX desktops the device is reached as a mounted folder.
DeviceAccess& platformDeviceAccess() {
  static FolderDevice device;
  return device;
}

}  // namespace zm
