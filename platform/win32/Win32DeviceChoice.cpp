// On Windows the handheld is reached through the remote API library; a folder
// named by ZMINSTALL_DEVICE stands in for it when that is set. Nothing here
// but the choice, how the name is read and what is known of mounts.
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

// A drive letter or a folder is no mount point of a card that may be missing:
// Windows shows no drive for a card that is not there, and an empty folder
// is an empty card's copy.
bool sharesItsParentsFileSystem(const std::filesystem::path&) { return false; }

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
