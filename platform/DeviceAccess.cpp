// Which device the transfer code talks to: the platform's own choice unless a
// test installed another.
#include "platform/DeviceAccess.h"

namespace zm {

namespace {
DeviceAccess* installedDevice = nullptr;
}

DeviceAccess& deviceAccess() {
  if (installedDevice == nullptr) installedDevice = &platformDeviceAccess();
  return *installedDevice;
}

void useDeviceAccess(DeviceAccess& device) { installedDevice = &device; }

}  // namespace zm
