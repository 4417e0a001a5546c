#include "platform/DeviceAccess.h"
#include "platform/FolderDevice.h"

namespace zm {

// On POSIX desktops the device is reached as a mounted folder.
DeviceAccess& platformDeviceAccess() {
  static FolderDevice device;
  return device;
}

}  // namespace zm
