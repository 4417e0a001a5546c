// The walk of the device and the copying down of its configuration files:
// the device through DeviceAccess, the local mods.d through LocalServices.

#include "transfer/devicelibrary.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/CaseFold.h"
#include "platform/LocalServices.h"
#include "transfer/boxes.h"
#include "transfer/deviceentries.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/progress.h"
#include "transfer/text.h"

namespace zm {

const DeviceChar* DeviceLibraries::newModuleRoot() const {
  return root.empty() ? layout::deviceTop.c_str() : root.c_str();
}

const std::vector<std::size_t>& DeviceLibraries::placesOf(const DeviceChar* name) const {
  // A walk made again from the start is entered again.
  if (entered > origins.size()) {
    byName.clear();
    entered = 0;
  }
  for (; entered < origins.size(); ++entered)
    byName[foldedName(origins[entered].name)].push_back(entered);
  static const std::vector<std::size_t> nowhere;
  const auto found = byName.find(foldedName(name));
  return found == byName.end() ? nowhere : found->second;
}

const ConfOrigin* DeviceLibraries::origin(const DeviceChar* name,
                                          const std::u16string& library) const {
  for (std::size_t place : placesOf(name))
    if (origins[place].library == library) return &origins[place];
  return nullptr;
}

bool DeviceLibraries::records(const DeviceChar* name) const { return !placesOf(name).empty(); }

bool DeviceLibraries::known(const DeviceChar* path) const {
  return knownPaths.count(foldedKey(path)) != 0;
}

void DeviceLibraries::noteKnown(const DeviceChar* path) const {
  knownPaths.insert(foldedKey(path));
}

std::vector<std::u16string> DeviceLibraries::holding(const DeviceChar* name) const {
  std::vector<std::u16string> libraries;
  for (std::size_t place : placesOf(name)) {
    const std::u16string& library = origins[place].library;
    if (std::find(libraries.begin(), libraries.end(), library) == libraries.end())
      libraries.push_back(library);
  }
  if (libraries.empty()) libraries.emplace_back(newModuleRoot());
  return libraries;
}

namespace {

// The DataPath entry of the configuration file `name` just copied down. A
// file the walk has just written that cannot be read ends the run as it does
// later; one without the entry shows its box only where it is used.
DataPathEntry dataPathCopiedDown(const DeviceChar* name) {
  DataPathEntry entry = readDataPathEntry(name);
  if (entry.read == DataPathEntry::Read::unopened) reportError(boxes::cannotReadModsD);
  if (entry.read == DataPathEntry::Read::unread) reportError(boxes::noDataPath);
  return entry;
}

// True when the walk leaves the local copy of the device file `name` as it
// is: a working library being finished holds what the download program made
// of it, and a module it records but no longer holds was removed there.
bool keepsLocal(const DeviceLibraries& libraries, const DeviceChar* name) {
  if (!libraries.finishing) return false;
  if (libraries.records(name)) return true;
  // Looked for by listing, so that a copy that cannot be opened just now
  // is kept all the same.
  NarrowPath local;
  localConfigurationFile(local, name);
  LocalSearch search;
  if (!search.start(local.c_str())) return false;
  for (const LocalFindData& entry : search)
    if (!entry.isDirectory) return true;
  return false;
}

}  // namespace

const DeviceChar* locateDeviceLibrary(DeviceLibraries& libraries, const DeviceChar* directory) {
  DeviceEntries entries;
  const DeviceEntries::Listed listed = entries.list(directory);
  // No usable library can lie where the pattern would not fit: pass it over.
  if (listed == DeviceEntries::Listed::patternTooLong) return libraries.root.c_str();
  if (listed == DeviceEntries::Listed::failed) reportError(boxes::cannotListDevice);
  libraries.noteKnown(entries.directory().c_str());
  const bool holdsConfiguration = isConfigurationFolder(entries.directory());
  const std::size_t rootLength = holdsConfiguration ? libraryRootLength(entries.directory()) : 0;
  bool copiedAny = false;

  entries.forEach([&](DeviceEntry& entry) {
    const DeviceChar* name = entry.name;
    if (entry.isDirectory) {
      if (entry.path != nullptr && entry.path->append(layout::deviceSeparator.c_str()))
        locateDeviceLibrary(libraries, entry.path->c_str());
    } else if (holdsConfiguration && convertsFaithfully(name)) {
      if (entry.path != nullptr) libraries.noteKnown(entry.path->c_str());
      WidePath library;
      library.assign(directory);
      library.truncate(rootLength);
      if (!keepsLocal(libraries, name)) fetchConfFromDevice(name, library.c_str());
      // Only a configuration file is a module of the library.
      if (!isConfigurationName(name)) return;
      libraries.root.assign(library.c_str());
      if (libraries.origin(name, library.c_str()) == nullptr)
        libraries.origins.push_back({name, library.c_str(), dataPathCopiedDown(name), {}});
      copiedAny = true;
    }
  });
  // A configuration folder without configuration files still marks a
  // library, where new modules go, unless the walk finds one that holds modules.
  if (holdsConfiguration && !copiedAny && libraries.origins.empty()) {
    libraries.root.assign(directory);
    libraries.root.truncate(rootLength);
  }
  return libraries.root.c_str();
}

void noteWorkingDataPaths(DeviceLibraries& libraries, const Catalogue& working) {
  // By folded name: the download program may have written a configuration
  // again in another case.
  std::map<std::u16string, DataPathEntry> entries;
  for (const std::u16string& name : working)
    if (convertsFaithfully(name.c_str()))
      entries.emplace(foldedName(name), dataPathCopiedDown(name.c_str()));
  std::set<std::u16string> catalogued;
  for (ConfOrigin& origin : libraries.origins) {
    catalogued.insert(foldedName(origin.name));
    const auto found = entries.find(foldedName(origin.name));
    if (found != entries.end() && found->second.read == DataPathEntry::Read::found)
      origin.workingDataPath = found->second.value;
  }
  // Such a module's data lies, if anywhere, where its configuration names.
  for (const std::u16string& name : working) {
    const auto found = entries.find(foldedName(name));
    if (found == entries.end() || !catalogued.insert(found->first).second ||
        found->second.read != DataPathEntry::Read::found)
      continue;
    libraries.origins.push_back(
        {name, libraries.newModuleRoot(), found->second, found->second.value});
  }
}

void fetchConfFromDevice(const DeviceChar* name, const DeviceChar* library) {
  WidePath devicePath;
  deviceConfigurationFile(devicePath, library, name);
  NarrowPath localPath;
  localConfigurationFile(localPath, name);

  DeviceFile source(deviceAccess().deviceOpenFile(devicePath.c_str(), deviceGenericRead,
                                                  deviceShareRead, nullptr, deviceOpenExisting,
                                                  deviceAttributeNormal, 0));
  if (!source.valid()) reportError(boxes::cannotOpenOnDevice);
  LocalFile target(localServices().createForWriting(layout::newFilePath.c_str()));
  if (!target.valid()) reportError(boxes::cannotWritePc);

  char buffer[transferSize];
  for (;;) {
    stillWorking();
    std::uint32_t got = 0;
    if (!deviceAccess().deviceReadFile(source.get(), buffer, transferSize, &got, nullptr) ||
        got > transferSize)
      reportError(boxes::cannotReadDevice);
    if (got == 0) break;
    std::uint32_t written = 0;
    if (!localServices().writeFile(target.get(), buffer, got, written) || written != got)
      reportError(boxes::cannotReadDevice);
  }
  source.close();
  if (!closeWrittenFile(target) ||
      !localServices().replaceFile(layout::newFilePath.c_str(), localPath.c_str()))
    reportError(boxes::cannotWritePc);
}

}  // namespace zm
