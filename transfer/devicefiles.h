#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/DeviceAccess.h"
#include "transfer/PathBuffer.h"

namespace zm {

// Each configuration file the walk copied down, and the root of the library
// it came from. A device may hold a library in its memory and another on its
// storage card.
struct ConfOrigin {
  std::u16string name;
  std::u16string library;
};

// What the walk of the device found, read by every later device operation.
struct DeviceLibraries {
  // The device folder that holds the library's mods.d, ending in "\\"; empty
  // until a library has been found.
  WidePath root;
  // The configuration files in the order of the walk.
  std::vector<ConfOrigin> origins;

  // Where a module new to the device goes: the library root, or the device's
  // top when the device has no library yet.
  const DeviceChar* newModuleRoot() const;

  // The roots of the libraries that hold the module `name` on the device,
  // each once (names equal without regard to case are one module): those it
  // was copied down from, or, for a module new to the device, newModuleRoot().
  std::vector<std::u16string> holding(const DeviceChar* name) const;

 private:
  // Folded module name: the places in `origins` that bear it. The walk only
  // ever adds to `origins`; what it added since is entered on the next look.
  mutable std::unordered_map<std::u16string, std::vector<std::size_t>> byName;
  mutable std::size_t entered = 0;
};

// Device data directories (each ending in "\\") that modules still use, kept
// so that whether a folder overlaps any of them is told without going
// through them all.
class DeviceFolders {
 public:
  DeviceFolders() = default;
  DeviceFolders(std::initializer_list<std::u16string> folders);

  void push_back(const std::u16string& folder);
  // True when `folder` overlaps one of them, as foldersOverlap tells.
  bool overlaps(const std::u16string& folder) const;

  std::vector<std::u16string>::const_iterator begin() const { return folders.begin(); }
  std::vector<std::u16string>::const_iterator end() const { return folders.end(); }

 private:
  std::vector<std::u16string> folders;
  // Each folder's folded components, each followed by "\\"; and every
  // leading run of components of each, from none to all.
  std::unordered_set<std::u16string> whole;
  std::unordered_set<std::u16string> leading;
};

// True when the two device directories are one, or one lies inside the
// other: compared by their names without regard to case.
bool foldersOverlap(const std::u16string& a, const std::u16string& b);

// Walks the device directory `directory` (ending in "\\") and everything
// below it, copying each configuration file of a library into the local
// mods.d and recording in `libraries` where it came from. Gives the root of
// the library found last.
const DeviceChar* locateDeviceLibrary(DeviceLibraries& libraries, const DeviceChar* directory);

// Copies the configuration file `name` of the library at root `library` down.
void fetchConfFromDevice(const DeviceChar* name, const DeviceChar* library);

// Sends a local file to the device, replacing what the device holds there.
void sendFileToDevice(const DeviceChar* localPath, const DeviceChar* devicePath);
// Sends a configuration file, the file that lists its module on the device:
// one that cannot be sent whole is deleted again before the error box.
void sendConfigurationToDevice(const DeviceChar* localPath, const DeviceChar* devicePath);

// Deletes the files directly in a device directory (ending in "\\"), then
// the directory itself, which the device refuses while folders are left in
// it: best effort, as every deletion on the device.
void clearDeviceDirectory(const DeviceChar* directory);

// Removes the module from each library that holds it; its data folder is
// cleared only when it overlaps none of `inUse`.
void removeModuleFromDevice(const DeviceLibraries& libraries, const DeviceChar* name,
                            const DeviceFolders& inUse);

}  // namespace zm
