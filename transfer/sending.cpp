// The sending of modules: the local working library through LocalServices,
// the device through DeviceAccess.

#include "transfer/sending.h"

#include <cstring>
#include <functional>
#include <set>

#include "platform/CaseFold.h"
#include "platform/LocalServices.h"
#include "transfer/boxes.h"
#include "transfer/datadirectory.h"
#include "transfer/deviceentries.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/localfiles.h"
#include "transfer/paths.h"
#include "transfer/progress.h"
#include "transfer/removal.h"
#include "transfer/text.h"
#include "transfer/workinglibrary.h"

namespace zm {

namespace {

// Sends one file; when it cannot be sent whole, the file and each of
// `withdrawn`, the files sent before it in the same upload, are deleted from
// the device before the box, so that the device's room goes to no file that
// nothing lists, and no file cut short stays.
void sendFile(const DeviceChar* localPath, const DeviceChar* devicePath,
              const std::vector<std::u16string>& withdrawn) {
  // A transfer takes minutes: the window is served before each file.
  serveWindow();
  NarrowPath sourcePath;
  appendOrRefuse(sourcePath, {localPath});

  LocalFile source(localServices().openForReading(sourcePath.c_str()));
  if (!source.valid()) reportError(boxes::cannotOpenSource);
  // Best effort, like every deletion on the device, and after the target is
  // closed, which registers later. A failed open may have made the file all
  // the same.
  const BoxRelease withdrawal([devicePath, &withdrawn] {
    deviceAccess().deviceDeleteFile(devicePath);
    for (const std::u16string& sent : withdrawn) deviceAccess().deviceDeleteFile(sent.c_str());
  });
  DeviceFile target(deviceAccess().deviceOpenFile(devicePath, deviceGenericWrite, deviceShareRead,
                                                  nullptr, deviceCreateAlways,
                                                  deviceAttributeNormal, 0));
  if (!target.valid()) reportError(boxes::cannotWriteDevice);

  char buffer[transferSize];
  std::uint32_t got = 0;
  do {
    if (!localServices().readFile(source.get(), buffer, transferSize, got))
      reportError(boxes::cannotReadSource);
    std::uint32_t written = 0;
    if (!deviceAccess().deviceWriteFile(target.get(), buffer, got, &written, nullptr) ||
        written != got)
      reportError(boxes::cannotWriteDevice);
    addBytesSent(got);
  } while (got > 0);
  // The device may write the last of the file only as it closes it.
  if (!deviceAccess().deviceCloseFile(target.release())) reportError(boxes::cannotWriteDevice);
  source.close();
}

// Asks the device for each directory of `directory` (ending in "\\") below
// the library root `library`, from the top down, so that a module of a new
// kind, or the first module of a new library, has somewhere to go. A
// directory that `libraries` knows is there is not asked for: the walk
// listed it, or this run made it, and nothing the run does before sending
// takes it away (a folder a module left is cleared only when no module
// names it, one inside it or one around it). Directories that exist already
// refuse quietly. The root and everything above it are never made: a card
// pulled out leaves its folder missing, or an empty mount point on the
// desktop's disk, and nothing may go there. True when `directory` itself was
// made here: it holds nothing but what the run puts into it.
bool createDeviceDirectories(const DeviceLibraries& libraries, const DeviceChar* library,
                             const WidePath& directory) {
  WidePath prefix;
  const DeviceChar* text = directory.c_str();
  bool made = false;
  for (std::size_t i = std::char_traits<DeviceChar>::length(library); i < directory.length(); ++i) {
    if (text[i] != layout::separatorCharacter) continue;
    prefix.clear();
    prefix.append(text, i + 1);
    made = false;
    if (libraries.known(prefix.c_str())) continue;
    prefix.truncate(i);
    made = deviceAccess().deviceCreateDirectory(prefix.c_str(), nullptr);
    prefix.append(layout::deviceSeparator.c_str());
    if (made) libraries.noteKnown(prefix.c_str());
  }
  return made;
}

// The paths of one module's upload to one library, each refused when too long.
struct Upload {
  Upload(const DeviceChar* library, const DeviceChar* name, const NarrowPath& dataDirectory) {
    localListingPatternOrRefuse(localFiles, dataDirectory.c_str());
    deviceDataFolder(deviceDirectory, library, dataDirectory);
    // The shorter paths fit where this one does.
    deviceConfigurationFile(configuration, library, name);
    deviceConfigurationFolder(configurationDirectory, library);
    deviceConfigurationFolderEntry(configurationEntry, library);
    localConfigurationFile(configurationSource, name);
  }

  LocalListingPattern localFiles;  // the local data directory's entries
  WidePath deviceDirectory;
  WidePath configuration;
  WidePath configurationDirectory;
  WidePath configurationEntry;   // the configuration folder as its library lists it
  WidePath configurationSource;  // the local configuration file
};

// A name from the local listing that the device gets unchanged. No Windows
// file name holds "?": the narrow listing puts it for a character outside
// the code page, and no file opens under the name it gives.
bool readableName(const char* name) {
  return std::strchr(name, '?') == nullptr && convertsFaithfully(name);
}

// The names of the files in the local data directory (folders in it are no
// part of the module), the whole listing read and every name checked before
// anything of the module is made or sent on the device: a box for one of
// them leaves the device as it was.
std::vector<std::string> moduleFiles(const NarrowPath& directory,
                                     const LocalListingPattern& pattern) {
  LocalSearch files;
  const auto fail = [] { reportError(boxes::cannotReadModule); };
  if (!files.start(pattern.path.c_str())) fail();
  std::vector<std::string> names;
  for (const LocalFindData& entry : files) {
    // A link would send whatever it points at, from outside the library too.
    if (entry.isLink) fail();
    if (entry.isDirectory || isWorkingLibraryFile(directory.c_str(), entry)) continue;
    // A file the device could only get under another name would leave the
    // module there incomplete.
    if (!readableName(entry.name)) fail();
    names.emplace_back(entry.name);
  }
  // A listing cut short would send the configuration of a module sent in part.
  if (files.failed()) fail();
  return names;
}

// Sends each of the module's files into the device directory.
void sendDataFiles(const std::vector<std::string>& files, LocalListingPattern local,
                   WidePath devicePath) {
  // Each file's paths replace the pattern's wildcard and follow the directory.
  NarrowPath& localPath = local.path;
  const std::size_t deviceDirectoryLength = devicePath.length();
  // A file that fails takes those sent before it with it.
  std::vector<std::u16string> sent;
  for (const std::string& file : files) {
    localPath.truncate(local.directoryLength);
    devicePath.truncate(deviceDirectoryLength);
    appendOrRefuse(localPath, {file.c_str()});
    WidePath source;
    appendOrRefuse(source, {localPath.c_str()});
    appendOrRefuse(devicePath, {toWide(file.c_str())});
    sendFile(source.c_str(), devicePath.c_str(), sent);
    sent.emplace_back(devicePath.c_str());
  }
}

// A library the walk found is there as long as its configuration folder is:
// a card pulled out takes it away, and its root with it or, unmounted,
// leaves an empty folder in its place. Nothing is written to a library gone.
void refuseALibraryGone(const WidePath& configurationEntry) {
  DeviceListing listing;
  if (!listing.list(configurationEntry.c_str())) reportError(boxes::cannotListDevice);
  bool present = false;
  for (const DeviceFindRecord& entry : listing)
    present = present || (entry.attributes & deviceAttributeDirectory) != 0;
  if (!present) reportError(boxes::cannotWriteDevice);
}

std::vector<std::u16string> wideNames(const std::vector<std::string>& names) {
  std::vector<std::u16string> wide;
  wide.reserve(names.size());
  for (const std::string& name : names) wide.emplace_back(toWide(name.c_str()));
  return wide;
}

// Where one module goes, and what it had there before.
struct Destination {
  const DeviceLibraries& libraries;
  const DeviceChar* library;  // the library root
  bool found;                 // a library of the walk's, not a new one at the top
  const DeviceFolders& inUse;
  const NarrowPath* before;  // the data directory the module had before, if any
};

// Sends the module's data files, then its configuration file, to the library
// at root `to.library`; the device's folder then holds the new version's files
// alone, and a folder the module left goes, as a removal would clear it.
void sendModuleTo(const Destination& to, const DeviceChar* name, const NarrowPath& dataDirectory) {
  const Upload upload(to.library, name, dataDirectory);
  const std::vector<std::string> files = moduleFiles(dataDirectory, upload.localFiles);
  // A data folder without a file of the module's (the working library's own
  // data folder is there in every run; the download program may leave a
  // folder empty, or holding only empty folders) is no download: every file
  // the device holds of the module would be taken for stale, and a new one
  // would be listed there without data. The device keeps it as it was.
  if (files.empty()) return;
  if (to.found) refuseALibraryGone(upload.configurationEntry);
  // Until the new configuration arrives after the last data file the module
  // is not listed on the device: a run cut short leaves it absent, never its
  // old configuration over a mix of old and new data. One the walk did not
  // list is not there to delete: a run that made it since sends it last.
  if (to.libraries.known(upload.configuration.c_str()))
    deviceAccess().deviceDeleteFile(upload.configuration.c_str());
  const bool madeNow = createDeviceDirectories(to.libraries, to.library, upload.deviceDirectory);
  sendDataFiles(files, upload.localFiles, upload.deviceDirectory);
  // Files of the old version beside the new would pass for part of it; a
  // folder made just now holds none.
  const std::u16string own = deviceDataFolderName(to.library, dataDirectory);
  if (!madeNow && !to.inUse.usedByAnother(own, own))
    deleteOtherFiles(upload.deviceDirectory.c_str(), wideNames(files));
  // A library the walk found has its configuration folder, which the walk
  // listed and refuseALibraryGone found still there: only a new library's
  // is made.
  createDeviceDirectories(to.libraries, to.library, upload.configurationDirectory);
  sendFileToDevice(upload.configurationSource.c_str(), upload.configuration.c_str());

  if (to.before == nullptr) return;
  const std::u16string left = deviceDataFolderName(to.library, *to.before);
  if (sameFolder(left, own) || to.inUse.usedByAnother(left, own)) return;
  WidePath oldDirectory;
  deviceDataFolder(oldDirectory, to.library, *to.before);
  clearDeviceDirectory(oldDirectory.c_str());
}

// The module's wide name and its data directory, both checked.
DataDirectory readModule(const char* confName, WidePath& name) {
  // A configuration that would reach the device under another name leaves a
  // module there that nothing lists.
  if (!readableName(confName)) reportError(boxes::cannotReadModule);
  appendOrRefuse(name, {confName});
  // Nothing reaches the device through a link: the configuration file or its
  // data folder could be the user's own, anywhere on the desktop.
  NarrowPath configuration;
  localConfigurationFile(configuration, name.c_str());
  if (passesThroughLink(configuration.c_str())) reportError(boxes::cannotReadModule);
  return readDataDirectory(name.c_str());
}

// The data directory the module `name` had in `library` before the download
// program ran, as the catalogue before recorded it; none for a module new
// there or one whose configuration named none. A value without its closing
// separator is told by the local folders, as the new configuration's is;
// removal tells the same value by the device's.
DataDirectory dataDirectoryBeforeByLocalFolders(const DeviceLibraries& libraries,
                                                const DeviceChar* name,
                                                const std::u16string& library) {
  const ConfOrigin* origin = libraries.origin(name, library);
  DataPathEntry none;
  none.read = DataPathEntry::Read::missing;
  return dataDirectoryIfNamed(origin == nullptr ? none : origin->dataPath);
}

// True when the local data directory holds a file of the module, which
// sendModule then sends. It lists the folder as sendModule does, with the
// same boxes, so that a folder it cannot list ends the run before any module
// is sent; one whose presence the system cannot tell gets sendModule's box.
bool holdsAFileToSend(const NarrowPath& dataDirectory) {
  if (localServices().directoryExists(dataDirectory.c_str()) != Presence::there) return false;
  LocalListingPattern pattern;
  localListingPatternOrRefuse(pattern, dataDirectory.c_str());
  return !moduleFiles(dataDirectory, pattern).empty();
}

// Calls `each` with the name of every local configuration file, as the
// listing finds it. False when the listing cannot start or breaks off.
bool forEachConfiguration(const std::function<void(const char* name)>& each) {
  LocalSearch search;
  if (!search.start(layout::cataloguePattern.c_str())) return false;
  for (const LocalFindData& entry : search) each(entry.name);
  return !search.failed();
}

}  // namespace

void sendFileToDevice(const DeviceChar* localPath, const DeviceChar* devicePath) {
  sendFile(localPath, devicePath, {});
}

void deleteOtherFiles(const DeviceChar* directory, const std::vector<std::u16string>& kept) {
  DeviceEntries entries;
  const DeviceEntries::Listed listed = entries.list(directory);
  if (listed == DeviceEntries::Listed::patternTooLong) return;
  // Without the listing the old files are unknown, and would stay unseen.
  if (listed == DeviceEntries::Listed::failed) reportError(boxes::cannotListDevice);
  std::set<std::u16string> keptNames;
  for (const std::u16string& name : kept) keptNames.insert(foldedName(name));
  // A folder in it is passed as a file is, and refused as clearing has it.
  entries.forEach([&keptNames](DeviceEntry& entry) {
    if (entry.path == nullptr || keptNames.count(foldedName(entry.name)) != 0) return;
    deviceAccess().deviceDeleteFile(entry.path->c_str());
  });
}

void addFoldersInUse(const DeviceLibraries& libraries, const char* confName, DeviceFolders& inUse) {
  WidePath name;
  const DataDirectory data = readModule(confName, name);
  const NarrowPath* dataDirectory = data.folder();
  const bool sent = dataDirectory != nullptr && holdsAFileToSend(*dataDirectory);
  for (const std::u16string& library : libraries.holding(name.c_str())) {
    if (dataDirectory != nullptr) inUse.push_back(deviceDataFolderName(library, *dataDirectory));
    // A module not sent keeps its configuration on the device, and its data
    // in the folder that names.
    if (sent) continue;
    const DataDirectory before =
        dataDirectoryBeforeByLocalFolders(libraries, name.c_str(), library);
    if (before.folder() != nullptr)
      inUse.push_back(deviceDataFolderName(library, *before.folder()));
  }
}

void sendModule(const DeviceLibraries& libraries, const char* confName,
                const DeviceFolders& inUse) {
  WidePath name;
  const DataDirectory data = readModule(confName, name);
  const NarrowPath* dataDirectory = data.folder();
  if (dataDirectory == nullptr) return;
  if (passesThroughLink(dataDirectory->c_str())) reportError(boxes::cannotReadModule);
  // A data folder not there was not downloaded; one the system cannot tell
  // may hold a download, which would then be deleted unsent.
  const Presence downloaded = localServices().directoryExists(dataDirectory->c_str());
  if (downloaded == Presence::absent) return;
  if (downloaded == Presence::unknown) reportError(boxes::cannotReadModule);
  if (!convertsFaithfully(dataDirectory->c_str())) reportError(boxes::cannotReadModule);
  for (const std::u16string& library : libraries.holding(name.c_str())) {
    const DataDirectory before =
        dataDirectoryBeforeByLocalFolders(libraries, name.c_str(), library);
    sendModuleTo({libraries, library.c_str(), !libraries.root.empty(), inUse, before.folder()},
                 name.c_str(), *dataDirectory);
  }
}

Catalogue sendModules(const DeviceLibraries& libraries, DeviceFolders& inUse) {
  Catalogue names;
  std::vector<std::string> confNames;
  if (!forEachConfiguration([&](const char* name) {
        names.emplace_back(toWide(name));
        confNames.emplace_back(name);
      }))
    reportError(boxes::secondCatalogue);
  for (const std::string& name : confNames) addFoldersInUse(libraries, name.c_str(), inUse);
  std::size_t module = 0;
  for (const std::string& name : confNames) {
    beginModule(Phase::sending, ++module, confNames.size(), moduleNameOf(toWide(name.c_str())));
    sendModule(libraries, name.c_str(), inUse);
  }
  return names;
}

}  // namespace zm
