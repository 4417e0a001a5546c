#pragma once

// The device's libraries as the walk finds them, and the copying down of
// their configuration files into the local mods.d: what every later step of
// a run reads. Reaches the device through DeviceAccess, the desktop through
// LocalServices.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/DeviceAccess.h"
#include "transfer/PathBuffer.h"
#include "transfer/datadirectory.h"

namespace zm {

// The piece that one read or write of a file moves between the desktop and
// the device.
constexpr std::uint32_t transferSize = 10000;

// The names of the configuration files in the local mods.d, in wide form.
using Catalogue = std::vector<std::u16string>;

// Each module of the catalogue before the download program: the name of its
// configuration file, the root of the library it came from (a device may hold
// a library in its memory and another on its storage card), the DataPath
// of its configuration as it was copied down from that library, and the value
// of the DataPath its configuration in the working library had just before
// the download program started (empty when it had none): a run that broke
// off may have sent the module's data there, or moved it there.
struct ConfOrigin {
  std::u16string name;
  std::u16string library;
  DataPathEntry dataPath;
  std::string workingDataPath;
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

  // True when the catalogue has the module `name` from any library.
  bool records(const DeviceChar* name) const;

  // True when the device path `path` (a folder's ending in "\\") is one the
  // walk listed, a file of a configuration folder it listed, or a folder the
  // run has made since: the device holds it, in any letter case, unless
  // someone else has taken it away.
  bool known(const DeviceChar* path) const;
  // Notes a device path that the walk listed or the run has made.
  void noteKnown(const DeviceChar* path) const;

 private:
  // The places in `origins` of the module `name`, from the index below.
  const std::vector<std::size_t>& placesOf(const DeviceChar* name) const;

  // Folded module name: the places in `origins` that bear it. The walk only
  // ever adds to `origins`; what it added since is entered on the next look.
  mutable std::unordered_map<std::u16string, std::vector<std::size_t>> byName;
  mutable std::size_t entered = 0;
  // The keys (foldedKey) of the paths that known() tells.
  mutable std::unordered_set<std::string> knownPaths;
};

// Walks the device directory `directory` (ending in "\\") and everything
// below it, copying each configuration file of a library into the local
// mods.d and recording in `libraries` where it came from. Gives the root of
// the library found last. While `libraries` is finishing a working library,
// a file the local mods.d holds, or a module the catalogue records, is left
// as it is.
const DeviceChar* locateDeviceLibrary(DeviceLibraries& libraries, const DeviceChar* directory);

// Just before the download program, with the names of the working library's
// configuration files: notes in each module of the catalogue the DataPath of
// its configuration there (a module's recorded one kept when the working
// library holds it no more), and enters a module that only the working
// library holds (a run that broke off may have begun to send it) as one of
// newModuleRoot(). A file listed that cannot be read ends the run.
void noteWorkingDataPaths(DeviceLibraries& libraries, const Catalogue& working);

// Copies the configuration file `name` of the library at root `library` down,
// whole or not at all: it is written first to a file of its own in the local
// mods.d (layout::newFilePath), which then takes the copy's place.
void fetchConfFromDevice(const DeviceChar* name, const DeviceChar* library);

}  // namespace zm
