// On Windows the handheld is reached through the remote API library; a folder
// named by ZMINSTALL_DEVICE stands in for it when that is set.
#include <cstdlib>

#include "platform/FolderDevice.h"
#include "platform/win32/RapiDevice.h"

namespace zm {

// Read in wide form: the narrow environment holds the ANSI code page's form
// of the name, which loses every letter outside it.
std::filesystem::path deviceFolderSetting() {
  const wchar_t* folder = _wgetenv(L"ZMINSTALL_DEVICE");
  return folder == nullptr ? std::filesystem::path() : std::filesystem::path(folder);
}

// A windowed program has no standard error: the folder device's reasons go
// into its box.
DeviceAccess& platformDeviceAccess() {
  if (_wgetenv(L"ZMINSTALL_DEVICE") != nullptr) {
    static FolderDevice folder(FolderDevice::Reasons::inTheBox);
    return folder;
  }
  static RapiDevice rapi;
  return rapi;
}

}  // namespace zm
