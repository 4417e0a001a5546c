#include "transfer/devicefiles.h"

#include <algorithm>
#include <set>

#include "platform/CaseFold.h"
#include "platform/LocalServices.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/locallibrary.h"
#include "transfer/messages.h"
#include "transfer/text.h"

namespace zm {

const DeviceChar* DeviceLibraries::newModuleRoot() const {
  return root.empty() ? u"\\" : root.c_str();
}

const ConfOrigin* DeviceLibraries::origin(const DeviceChar* name,
                                          const std::u16string& library) const {
  for (const ConfOrigin& origin : origins)
    if (origin.library == library && equalNoCase(origin.name.c_str(), name)) return &origin;
  return nullptr;
}

std::vector<std::u16string> DeviceLibraries::holding(const DeviceChar* name) const {
  // A walk made again from the start is entered again.
  if (entered > origins.size()) {
    byName.clear();
    entered = 0;
  }
  for (; entered < origins.size(); ++entered)
    byName[foldedName(origins[entered].name)].push_back(entered);
  std::vector<std::u16string> libraries;
  const auto found = byName.find(foldedName(name));
  if (found != byName.end()) {
    for (std::size_t place : found->second) {
      const std::u16string& library = origins[place].library;
      if (std::find(libraries.begin(), libraries.end(), library) == libraries.end())
        libraries.push_back(library);
    }
  }
  if (libraries.empty()) libraries.emplace_back(newModuleRoot());
  return libraries;
}

namespace {

// The folded names of a directory path, one per component; empty
// components (doubled separators) name nothing.
std::vector<std::u16string> componentsOf(const std::u16string& path) {
  std::vector<std::u16string> components(1);
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      if (!components.back().empty()) components.emplace_back();
    } else {
      components.back().push_back(foldCase(c));
    }
  }
  if (components.back().empty()) components.pop_back();
  return components;
}

}  // namespace

bool foldersOverlap(const std::u16string& a, const std::u16string& b) {
  const std::vector<std::u16string> first = componentsOf(a);
  const std::vector<std::u16string> second = componentsOf(b);
  const std::size_t shared = std::min(first.size(), second.size());
  return std::equal(first.begin(), first.begin() + shared, second.begin());
}

bool sameFolder(const std::u16string& a, const std::u16string& b) {
  return componentsOf(a) == componentsOf(b);
}

namespace {

// A folder's folded names, each followed by "\\": the keys of the folders
// around it are the beginnings of its own that end in "\\", and those inside
// it begin with it.
std::u16string keyOf(const std::u16string& folder) {
  std::u16string key;
  for (const std::u16string& name : componentsOf(folder)) key += name + u'\\';
  return key;
}

}  // namespace

FoldersInUse::FoldersInUse(const DeviceFolders& inUse) {
  for (const std::u16string& folder : inUse) ++folders[keyOf(folder)];
}

std::size_t FoldersInUse::overlapping(const std::u16string& folder, std::size_t most) const {
  const std::u16string key = keyOf(folder);
  std::size_t count = 0;
  for (std::size_t end = 0; end < key.length(); ++end) {
    if (key[end] != u'\\') continue;
    const auto around = folders.find(key.substr(0, end + 1));
    if (around != folders.end()) count += around->second;
  }
  for (auto inside = folders.upper_bound(key);
       count < most && inside != folders.end() && inside->first.compare(0, key.length(), key) == 0;
       ++inside)
    count += inside->second;
  return count;
}

bool FoldersInUse::usedByAnother(const std::u16string& folder, const std::u16string& own) const {
  const std::size_t others = foldersOverlap(own, folder) ? 1 : 0;
  return overlapping(folder, others + 1) > others;
}

DeviceFolders::DeviceFolders(std::initializer_list<std::u16string> folders) {
  for (const std::u16string& folder : folders) push_back(folder);
}

void DeviceFolders::push_back(const std::u16string& folder) {
  folders.push_back(folder);
  std::u16string key;
  leading.insert(key);
  for (const std::u16string& component : componentsOf(folder)) {
    key += component + u'\\';
    leading.insert(key);
  }
  whole.insert(key);
}

bool DeviceFolders::overlaps(const std::u16string& folder) const {
  // A folder in use around it, or it itself, or one inside it.
  if (whole.count(u"") != 0) return true;
  std::u16string key;
  for (const std::u16string& component : componentsOf(folder)) {
    key += component + u'\\';
    if (whole.count(key) != 0) return true;
  }
  return leading.count(key) != 0;
}

namespace {

constexpr std::uint32_t transferSize = 10000;

// The name of a listing entry, when it is a name the walk can use: terminated
// within its record, and neither "." nor ".." nor holding a separator, which
// a sound device never lists and which would lead the walk astray.
const DeviceChar* entryName(const DeviceFindRecord& record) {
  std::size_t length = 0;
  while (length < deviceNameCapacity && record.name[length] != 0) {
    if (record.name[length] == u'\\' || record.name[length] == u'/') return nullptr;
    ++length;
  }
  if (length == 0 || length == deviceNameCapacity) return nullptr;
  if (record.name[0] == u'.' && (length == 1 || (length == 2 && record.name[1] == u'.')))
    return nullptr;
  return record.name;
}

// The DataPath entry of the configuration file `name` just copied down. A
// file the walk has just written that cannot be read ends the run as it does
// later; one without the entry shows its box only where it is used.
DataPathEntry dataPathCopiedDown(const DeviceChar* name) {
  DataPathEntry entry = readDataPathEntry(name);
  if (entry.read == DataPathEntry::Read::unopened)
    reportError(messages::processFailed, messages::cannotReadModsD);
  if (entry.read == DataPathEntry::Read::unread)
    reportError(messages::processFailed, messages::noDataPath);
  return entry;
}

// True when the walk leaves the local copy of the device file `name` as it
// is: a working library being finished holds what the download program made
// of it, and a module it records but no longer holds was removed there.
bool keepsLocal(const DeviceLibraries& libraries, const DeviceChar* name) {
  if (!libraries.finishing) return false;
  for (const ConfOrigin& origin : libraries.origins)
    if (equalNoCase(origin.name.c_str(), name)) return true;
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
  WidePath path;
  // No usable library can lie where the pattern would not fit: pass it over.
  if (!path.assign(directory) || !path.append(u"*")) return libraries.root.c_str();

  DeviceListing listing;
  if (!listing.list(path.c_str())) reportError(messages::listingFailed, messages::cannotReadDevice);
  path.truncate(path.length() - 1);
  const bool holdsConfiguration = isConfigurationFolder(path);
  const std::size_t directoryLength = path.length();
  const std::size_t rootLength = holdsConfiguration ? libraryRootLength(path) : 0;
  bool copiedAny = false;

  for (const DeviceFindRecord& entry : listing) {
    const DeviceChar* name = entryName(entry);
    if (name == nullptr) continue;
    if (entry.attributes & deviceAttributeDirectory) {
      path.truncate(directoryLength);
      if (path.append(name) && path.append(u"\\")) locateDeviceLibrary(libraries, path.c_str());
    } else if (holdsConfiguration && convertsFaithfully(name)) {
      WidePath library;
      library.assign(directory);
      library.truncate(rootLength);
      if (!keepsLocal(libraries, name)) fetchConfFromDevice(name, library.c_str());
      // Only a configuration file is a module of the library.
      if (!isConfigurationName(name)) continue;
      libraries.root.assign(library.c_str());
      if (libraries.origin(name, library.c_str()) == nullptr)
        libraries.origins.push_back({name, library.c_str(), dataPathCopiedDown(name)});
      copiedAny = true;
    }
  }
  // A configuration folder without configuration files still marks a
  // library, where new modules go, unless the walk finds one that holds modules.
  if (holdsConfiguration && !copiedAny && libraries.origins.empty()) {
    libraries.root.assign(directory);
    libraries.root.truncate(rootLength);
  }
  return libraries.root.c_str();
}

void fetchConfFromDevice(const DeviceChar* name, const DeviceChar* library) {
  WidePath devicePath;
  deviceConfigurationFile(devicePath, library, name);
  NarrowPath localPath;
  localConfigurationFile(localPath, name);

  DeviceFile source(deviceAccess().deviceOpenFile(devicePath.c_str(), deviceGenericRead,
                                                  deviceShareRead, nullptr, deviceOpenExisting,
                                                  deviceAttributeNormal, 0));
  if (!source.valid()) reportError(messages::processFailed, messages::cannotOpenOnDevice);
  LocalFile target(localServices().createForWriting(layout::newFilePath.c_str()));
  if (!target.valid()) reportError(messages::processFailed, messages::cannotWritePc);

  char buffer[transferSize];
  for (;;) {
    std::uint32_t got = 0;
    if (!deviceAccess().deviceReadFile(source.get(), buffer, transferSize, &got, nullptr) ||
        got > transferSize)
      reportError(messages::processFailed, messages::cannotReadDevice);
    if (got == 0) break;
    std::uint32_t written = 0;
    if (!localServices().writeFile(target.get(), buffer, got, written) || written != got)
      reportError(messages::processFailed, messages::cannotReadDevice);
  }
  source.close();
  target.close();
  if (!localServices().replaceFile(layout::newFilePath.c_str(), localPath.c_str()))
    reportError(messages::processFailed, messages::cannotWritePc);
}

namespace {

void sendFile(const DeviceChar* localPath, const DeviceChar* devicePath, bool withdrawOnFailure) {
  // A transfer takes minutes: the window is served before each file.
  serveWindow();
  NarrowPath sourcePath;
  appendOrRefuse(sourcePath, {localPath});

  LocalFile source(localServices().openForReading(sourcePath.c_str()));
  if (!source.valid()) reportError(messages::processFailed, messages::cannotOpenSource);
  DeviceFile target(deviceAccess().deviceOpenFile(devicePath, deviceGenericWrite, deviceShareRead,
                                                  nullptr, deviceCreateAlways,
                                                  deviceAttributeNormal, 0));
  // Best effort, like every deletion on the device.
  const auto withdraw = [&] {
    target.close();
    if (withdrawOnFailure) deviceAccess().deviceDeleteFile(devicePath);
  };
  if (!target.valid()) {
    withdraw();
    reportError(messages::processFailed, messages::cannotWriteDevice);
  }

  char buffer[transferSize];
  std::uint32_t got = 0;
  do {
    if (!localServices().readFile(source.get(), buffer, transferSize, got)) {
      withdraw();
      reportError(messages::processFailed, messages::cannotReadSource);
    }
    std::uint32_t written = 0;
    if (!deviceAccess().deviceWriteFile(target.get(), buffer, got, &written, nullptr) ||
        written != got) {
      withdraw();
      reportError(messages::processFailed, messages::cannotWriteDevice);
    }
  } while (got > 0);
  target.close();
  source.close();
}

}  // namespace

void sendFileToDevice(const DeviceChar* localPath, const DeviceChar* devicePath) {
  sendFile(localPath, devicePath, false);
}

void sendConfigurationToDevice(const DeviceChar* localPath, const DeviceChar* devicePath) {
  sendFile(localPath, devicePath, true);
}

void clearDeviceDirectory(const DeviceChar* directory) {
  WidePath path;
  if (!path.assign(directory) || !path.append(u"*")) return;
  DeviceListing listing;
  if (!listing.list(path.c_str())) return;
  path.truncate(path.length() - 1);
  const std::size_t directoryLength = path.length();
  for (const DeviceFindRecord& entry : listing) {
    const DeviceChar* name = entryName(entry);
    path.truncate(directoryLength);
    if (name != nullptr && path.append(name)) deviceAccess().deviceDeleteFile(path.c_str());
  }
  path.truncate(directoryLength);
  deviceAccess().deviceRemoveDirectory(path.c_str());
}

namespace {

// The module's name for its box: the configuration file's name without
// its suffix.
std::string moduleNameOf(const DeviceChar* confName) {
  std::string name = toNarrow(confName);
  if (isConfigurationName(confName)) name.resize(name.size() - layout::configurationSuffix.length);
  return name;
}

// True when the device lists the file `path`, or cannot tell. A delete it
// refuses may have found the file gone already, taken away by a removal that
// broke off after it: that module is removed.
bool stillOnDevice(const WidePath& path) {
  DeviceListing listing;
  if (!listing.list(path.c_str())) return true;
  return listing.begin() != listing.end();
}

// Clears the module's data folder `data` in the library at root `library`,
// unless a module still on the device uses it.
void clearUnusedDataFolder(const std::u16string& library, const DataDirectory& data,
                           const DeviceFolders& inUse) {
  const NarrowPath* folder = data.folder();
  if (folder == nullptr) return;
  WidePath target;
  deviceDataFolder(target, library.c_str(), *folder);
  // A folder that a module still on the device names, or one inside or
  // around it, keeps its files: only this module's configuration goes.
  if (!inUse.overlaps(target.c_str())) clearDeviceDirectory(target.c_str());
}

}  // namespace

void deleteOtherFiles(const DeviceChar* directory, const std::vector<std::u16string>& kept) {
  WidePath path;
  if (!path.assign(directory) || !path.append(u"*")) return;
  // Without the listing the old files are unknown, and would stay unseen.
  DeviceListing listing;
  if (!listing.list(path.c_str())) reportError(messages::listingFailed, messages::cannotReadDevice);
  std::set<std::u16string> keptNames;
  for (const std::u16string& name : kept) keptNames.insert(foldedName(name));
  path.truncate(path.length() - 1);
  const std::size_t directoryLength = path.length();
  for (const DeviceFindRecord& entry : listing) {
    const DeviceChar* name = entryName(entry);
    // A folder in it is passed as a file is, and refused as clearing has it.
    if (name == nullptr || keptNames.count(foldedName(name)) != 0) continue;
    path.truncate(directoryLength);
    if (path.append(name)) deviceAccess().deviceDeleteFile(path.c_str());
  }
}

void removeModuleFromDevice(const DeviceLibraries& libraries, const DeviceChar* name,
                            const DeviceFolders& inUse) {
  for (const std::u16string& library : libraries.holding(name)) {
    // The configuration is read as it was copied down, never copied down
    // again: a run that broke off after that would find the module in the
    // working library once more. A module the library never held has no data
    // folder there.
    if (const ConfOrigin* origin = libraries.origin(name, library))
      clearUnusedDataFolder(library, origin->dataDirectoryBefore(), inUse);

    WidePath configuration;
    deviceConfigurationFile(configuration, library.c_str(), name);
    if (!deviceAccess().deviceDeleteFile(configuration.c_str()) && stillOnDevice(configuration)) {
      std::string message = messages::cannotRemoveModule;
      message += moduleNameOf(name);
      reportError(messages::processFailed, message.c_str());
    }
  }
}

}  // namespace zm
