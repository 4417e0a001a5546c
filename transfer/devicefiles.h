#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/DeviceAccess.h"
#include "transfer/PathBuffer.h"
#include "transfer/locallibrary.h"

namespace zm {

// Each module of the catalogue before the download program: the name of its
// configuration file, the root of the library it came from (a device may hold
// a library in its memory and another on its storage card), and the DataPath
// of its configuration as it was copied down from that library.
struct ConfOrigin {
  std::u16string name;
  std::u16string library;
  DataPathEntry dataPath;

  // The module's data directory before the download program ran, with the
  // boxes readDataPath shows when it had none.
  DataDirectory dataDirectoryBefore() const { return dataDirectoryOf(dataPath); }
};

// What the walk of the device found, read by every later device operation.
struct DeviceLibraries {
  // The device folder that holds the library's mods.d, ending in "\\"; empty
  // until a library has been found.
  WidePath root;
  // The catalogue before the download program: the modules a working
  // library left behind recorded, then the configuration files of the walk
  // in its order.
  std::vector<ConfOrigin> origins;
  // True when a working library left behind after its download program may
  // have started is being finished: the walk replaces none of its files and
  // copies down no module it records.
  bool finishing = false;

  // The catalogue's entry for the module `name` (names equal without regard
  // to case are one module) from the library at root `library`; null for a
  // module that library did not hold.
  const ConfOrigin* origin(const DeviceChar* name, const std::u16string& library) const;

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
// the library found last. While `libraries` is finishing a working library,
// a file the local mods.d holds, or a module the catalogue records, is left
// as it is.
const DeviceChar* locateDeviceLibrary(DeviceLibraries& libraries, const DeviceChar* directory);

// Copies the configuration file `name` of the library at root `library` down,
// whole or not at all: it is written beside the marker first.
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

// True when the two device directories are one, by their names without
// regard to case.
bool sameFolder(const std::u16string& a, const std::u16string& b);

// The folders of a DeviceFolders, indexed by their folded names, for asking
// which of them overlap a folder (see foldersOverlap) in time that does not
// grow with their number.
class FoldersInUse {
 public:
  explicit FoldersInUse(const DeviceFolders& folders);

  // True when a folder of the index other than `own` overlaps `folder`:
  // another module names it, one inside it or one around it. `own` is the
  // folder that the module at hand names in the same library, listed once.
  bool usedByAnother(const std::u16string& folder, const std::u16string& own) const;

 private:
  // How many folders of the index overlap `folder`, counted up to `most`.
  std::size_t overlapping(const std::u16string& folder, std::size_t most) const;

  std::map<std::u16string, std::size_t> folders;  // by key: how many
};

// Deletes the files directly in a device directory (ending in "\\") that
// `kept` does not name without regard to case; folders stay, since the
// device deletes no folder as a file. Each deletion
// is best effort, as every deletion of a module's data on the device; a
// listing that fails ends the run with its box.
void deleteOtherFiles(const DeviceChar* directory, const std::vector<std::u16string>& kept);

// Removes the module from each library that holds it: its data folder, as
// its configuration named it before the download program, is cleared only
// when it overlaps none of `inUse`; then its configuration goes. A
// configuration file the device keeps (a write-protected card) ends the run
// with a box that names the module, the module still listed there.
void removeModuleFromDevice(const DeviceLibraries& libraries, const DeviceChar* name,
                            const DeviceFolders& inUse);

}  // namespace zm
