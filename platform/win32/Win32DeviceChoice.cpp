// On Windows the handheld is reached through the remote API library; a folder
// named by ZMINSTALL_DEVICE stands in for it when that is set.
#include <cstdlib>

#include "platform/FolderDevice.h"
#include "platform/win32/RapiDevice.h"

namespace zm {

DeviceAccess& platformDeviceAccess() {
  if (std::getenv("ZMINSTALL_DEVICE") != nullptr) {
    static FolderDevice folder;
    return folder;
  }
  static RapiDevice rapi;
  return rapi;
}

}  // namespace zm
