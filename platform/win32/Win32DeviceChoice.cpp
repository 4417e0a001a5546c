// On Windows the handheld is reached through the remote API library; a folder
// named by ZMINSTALL_DEVICE stands in for it when that is set. Nothing here
// but the choice and how the name is read.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/FolderDevice.h"
#include "platform/win32/RapiDevice.h"

namespace zm {

namespace {

// Read in wide form: the narrow environment holds the ANSI code page's form
// of the name, which loses every letter outside it. Null when unset.
const wchar_t* wideSetting() {
  const std::string_view name(deviceFolderVariable);
  return _wgetenv(std::wstring(name.begin(), name.end()).c_str());
}

}  // namespace

std::filesystem::path deviceFolderSetting() {
  const wchar_t* folder = wideSetting();
  return folder == nullptr ? std::filesystem::path() : std::filesystem::path(folder);
}

// A windowed program has no standard error: the folder device's reasons go
// into its box.
DeviceAccess& platformDeviceAccess() {
  if (wideSetting() != nullptr) {
    static FolderDevice folder(FolderDevice::Reasons::inTheBox);
    return folder;
  }
  static RapiDevice rapi;
  return rapi;
}

}  // namespace zm
