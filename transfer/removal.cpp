// The removal of modules from the device, through DeviceAccess; the names
// of what it removes come from the catalogue the walk made.

#include "transfer/removal.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/CaseFold.h"
#include "transfer/boxes.h"
#include "transfer/deviceentries.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/progress.h"
#include "transfer/text.h"

namespace zm {

std::string moduleNameOf(const DeviceChar* confName) {
  std::string name = toNarrow(confName);
  if (isConfigurationName(confName)) name.resize(name.size() - layout::configurationSuffix.length);
  return name;
}

namespace {

// True when the device lists the file `path`, or cannot tell. A delete it
// refuses may have found the file gone already, taken away by a removal that
// broke off after it: that module is removed.
bool stillOnDevice(const WidePath& path) {
  DeviceListing listing;
  if (!listing.list(path.c_str())) return true;
  return listing.begin() != listing.end();
}

// True when the library at root `library` holds a folder `folder`, not a
// file of that name.
bool deviceHoldsFolder(const std::u16string& library, const std::string& folder) {
  WidePath path;
  if (!convertsFaithfully(folder.c_str()) || !path.assign(library.c_str()) ||
      !path.append(toWide(folder.c_str())))
    return false;
  DeviceListing listing;
  if (!listing.list(path.c_str())) return false;
  for (const DeviceFindRecord& entry : listing)
    if ((entry.attributes & deviceAttributeDirectory) != 0) return true;
  return false;
}

// The module's data directory on the device from its DataPath entry: a value
// without its closing separator names the folder that the library holds.
DataDirectory deviceDataDirectory(const std::u16string& library, const DataPathEntry& entry) {
  return dataDirectoryWhere(
      entry, [&library](const std::string& folder) { return deviceHoldsFolder(library, folder); });
}

// Clears each folder the module's data may lie in, in the library at root
// `library`: the one its device configuration named, and the one its
// configuration in the working library named (a run that broke off may have
// sent it there), unless a module still on the device uses it.
void clearUnusedDataFolders(const std::u16string& library, const ConfOrigin& origin,
                            const DeviceFolders& inUse) {
  std::vector<DataDirectory> places{deviceDataDirectory(library, origin.dataPath)};
  if (!origin.workingDataPath.empty())
    places.push_back(
        deviceDataDirectory(library, {DataPathEntry::Read::found, origin.workingDataPath}));
  std::vector<std::u16string> targets;
  for (const DataDirectory& data : places) {
    const NarrowPath* folder = data.folder();
    if (folder == nullptr) continue;
    WidePath target;
    deviceDataFolder(target, library.c_str(), *folder);
    const std::u16string name = target.c_str();
    // A folder that a module still on the device names, or one inside or
    // around it, keeps its files: only this module's configuration goes.
    if (inUse.overlaps(name)) continue;
    if (std::none_of(targets.begin(), targets.end(),
                     [&name](const std::u16string& other) { return sameFolder(other, name); }))
      targets.push_back(name);
  }
  // A folder inside the other goes first, so that the other can go after it.
  std::sort(targets.begin(), targets.end(),
            [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
  for (const std::u16string& target : targets) clearDeviceDirectory(target.c_str());
}

}  // namespace

void clearDeviceDirectory(const DeviceChar* directory) {
  DeviceEntries entries;
  if (entries.list(directory) != DeviceEntries::Listed::listed) return;
  entries.forEach([](DeviceEntry& entry) {
    if (entry.path != nullptr) deviceAccess().deviceDeleteFile(entry.path->c_str());
  });
  stillWorking();
  deviceAccess().deviceRemoveDirectory(entries.directory().c_str());
}

void removeModuleFromDevice(const DeviceLibraries& libraries, const DeviceChar* name,
                            const DeviceFolders& inUse) {
  for (const std::u16string& library : libraries.holding(name)) {
    // The configuration is read as it was copied down, never copied down
    // again: a run that broke off after that would find the module in the
    // working library once more. A module the library never held has no data
    // folder there.
    if (const ConfOrigin* origin = libraries.origin(name, library))
      clearUnusedDataFolders(library, *origin, inUse);

    WidePath configuration;
    deviceConfigurationFile(configuration, library.c_str(), name);
    stillWorking();
    if (!deviceAccess().deviceDeleteFile(configuration.c_str()) && stillOnDevice(configuration)) {
      reportError(boxes::cannotRemoveModule, moduleNameOf(name));
    }
  }
}

void removeModules(const DeviceLibraries& libraries, const Catalogue& before,
                   const Catalogue& after, const DeviceFolders& inUse) {
  // Names equal without regard to case are one module, removed once.
  // The folded names kept, and then those removed already.
  std::unordered_set<std::u16string> settled;
  for (const std::u16string& name : after) settled.insert(foldedName(name));
  std::vector<const std::u16string*> removed;
  for (const std::u16string& name : before)
    if (settled.insert(foldedName(name)).second) removed.push_back(&name);
  std::size_t module = 0;
  for (const std::u16string* name : removed) {
    beginModule(Phase::removing, ++module, removed.size(), moduleNameOf(name->c_str()));
    removeModuleFromDevice(libraries, name->c_str(), inUse);
  }
}

}  // namespace zm
