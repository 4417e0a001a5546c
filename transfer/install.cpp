#include "transfer/install.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/CaseFold.h"
#include "platform/LocalServices.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/locallibrary.h"
#include "transfer/messages.h"
#include "transfer/runrecord.h"
#include "transfer/text.h"

namespace zm {

namespace {

constexpr std::uint32_t connectionWait = 10000;

// The local working library's two folders.
const char* const configurationFolder = layout::configurationFolder.c_str();
const char* const dataFolder = layout::dataFolder.c_str();

// The names of the configuration files in the local mods.d, in wide form.
using Catalogue = std::vector<std::u16string>;

// Asks the device for each directory of `directory` (ending in "\\") below
// the library root `library`, from the top down, so that a module of a new
// kind, or the first module of a new library, has somewhere to go.
// Directories that exist already refuse quietly. The root and everything
// above it are never made: a card pulled out leaves its folder missing, or
// an empty mount point on the desktop's disk, and nothing may go there.
void createDeviceDirectories(const DeviceChar* library, const WidePath& directory) {
  WidePath prefix;
  const DeviceChar* text = directory.c_str();
  for (std::size_t i = std::char_traits<DeviceChar>::length(library); i < directory.length(); ++i) {
    if (text[i] != u'\\') continue;
    prefix.clear();
    prefix.append(text, i);
    deviceAccess().deviceCreateDirectory(prefix.c_str(), nullptr);
  }
}

// The paths of one module's upload to one library, each refused when too long.
struct Upload {
  Upload(const DeviceChar* library, const DeviceChar* name, const NarrowPath& dataDirectory) {
    appendOrRefuse(localFiles, {dataDirectory.c_str(), "\\*"});
    deviceDataFolder(deviceDirectory, library, dataDirectory);
    // The two shorter paths fit where this one does.
    deviceConfigurationFile(configuration, library, name);
    deviceConfigurationFolder(configurationDirectory, library);
    localConfigurationFile(configurationSource, name);
  }

  NarrowPath localFiles;  // the pattern of the local data directory's entries
  WidePath deviceDirectory;
  WidePath configuration;
  WidePath configurationDirectory;
  WidePath configurationSource;  // the local configuration file
};

const char* const markerPath = layout::markerPath.c_str();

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
std::vector<std::string> moduleFiles(const NarrowPath& directory, const NarrowPath& pattern) {
  LocalSearch files;
  const auto fail = [&files]() {
    files.close();
    reportError(messages::moduleFailed, messages::cannotReadModule);
  };
  if (!files.start(pattern.c_str())) fail();
  std::vector<std::string> names;
  for (const LocalFindData& entry : files) {
    // A link would send whatever it points at, from outside the library too.
    if (entry.isLink) fail();
    if (entry.isDirectory || isWorkingLibraryFile(directory.c_str(), entry.name)) continue;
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
void sendDataFiles(const std::vector<std::string>& files, NarrowPath localPath,
                   WidePath devicePath) {
  // Each file's paths replace the pattern's "*" and follow the directory.
  const std::size_t localDirectoryLength = localPath.length() - 1;
  const std::size_t deviceDirectoryLength = devicePath.length();
  for (const std::string& file : files) {
    localPath.truncate(localDirectoryLength);
    devicePath.truncate(deviceDirectoryLength);
    appendOrRefuse(localPath, {file.c_str()});
    WidePath source;
    appendOrRefuse(source, {localPath.c_str()});
    appendOrRefuse(devicePath, {toWide(file.c_str())});
    sendFileToDevice(source.c_str(), devicePath.c_str());
  }
}

// A library the walk found is there as long as its configuration folder is:
// a card pulled out takes it away, and its root with it or, unmounted,
// leaves an empty folder in its place. Nothing is written to a library gone.
void refuseALibraryGone(const WidePath& configurationDirectory) {
  WidePath pattern;
  pattern.assign(configurationDirectory.c_str());
  pattern.truncate(pattern.length() - 1);
  DeviceListing listing;
  if (!listing.list(pattern.c_str()))
    reportError(messages::listingFailed, messages::cannotReadDevice);
  bool present = false;
  for (const DeviceFindRecord& entry : listing)
    present = present || (entry.attributes & deviceAttributeDirectory) != 0;
  if (!present) reportError(messages::processFailed, messages::cannotWriteDevice);
}

std::vector<std::u16string> wideNames(const std::vector<std::string>& names) {
  std::vector<std::u16string> wide;
  wide.reserve(names.size());
  for (const std::string& name : names) wide.emplace_back(toWide(name.c_str()));
  return wide;
}

// Where one module goes, and what it had there before.
struct Destination {
  const DeviceChar* library;  // the library root
  bool found;                 // a library of the walk's, not a new one at the top
  const FoldersInUse& inUse;
  const NarrowPath* before;  // the data directory the module had before, if any
};

// Sends the module's data files, then its configuration file, to the library
// at root `to.library`; the device's folder then holds the new version's files
// alone, and a folder the module left goes, as a removal would clear it.
void sendModuleTo(const Destination& to, const DeviceChar* name, const NarrowPath& dataDirectory) {
  const Upload upload(to.library, name, dataDirectory);
  const std::vector<std::string> files = moduleFiles(dataDirectory, upload.localFiles);
  // The working library's own data folder is there in every run: without a
  // file of the module's in it, the module was not downloaded, and every file
  // the device holds of it would be taken for stale.
  if (files.empty() && isDataFolder(dataDirectory.c_str())) return;
  if (to.found) refuseALibraryGone(upload.configurationDirectory);
  // Until the new configuration arrives after the last data file the module
  // is not listed on the device: a run cut short leaves it absent, never its
  // old configuration over a mix of old and new data.
  deviceAccess().deviceDeleteFile(upload.configuration.c_str());
  createDeviceDirectories(to.library, upload.deviceDirectory);
  sendDataFiles(files, upload.localFiles, upload.deviceDirectory);
  // Files of the old version beside the new would pass for part of it.
  const std::u16string own = deviceDataFolderName(to.library, dataDirectory);
  if (!to.inUse.usedByAnother(own, own))
    deleteOtherFiles(upload.deviceDirectory.c_str(), wideNames(files));
  // A library the walk found has its configuration folder: made again, it
  // would lie where the library is gone.
  if (!to.found) createDeviceDirectories(to.library, upload.configurationDirectory);
  sendConfigurationToDevice(upload.configurationSource.c_str(), upload.configuration.c_str());

  if (to.before == nullptr) return;
  const std::u16string left = deviceDataFolderName(to.library, *to.before);
  if (sameFolder(left, own) || to.inUse.usedByAnother(left, own)) return;
  WidePath oldDirectory;
  deviceDataFolder(oldDirectory, to.library, *to.before);
  clearDeviceDirectory(oldDirectory.c_str());
}

// Calls `each` with the name of every local configuration file, as the
// listing finds it. False when the listing cannot start or breaks off.
bool forEachConfiguration(const std::function<void(const char* name)>& each) {
  LocalSearch search;
  if (!search.start(layout::cataloguePattern.c_str())) return false;
  for (const LocalFindData& entry : search) each(entry.name);
  return !search.failed();
}

void refuseTheReadersFolder() {
  if (localFileExists("Quill.exe")) reportError(messages::processFailed, messages::readerPresent);
}

// Without the download program a run could only end in its box: it ends
// there before anything is made or connected.
void refuseWithoutDownloader() {
  if (!localFileExists("InstallManager.exe"))
    reportError(messages::processFailed, messages::cannotActivate);
}

// True when the local directory `directory` is there and holds an entry,
// or cannot be listed to tell.
bool holdsAnything(const char* directory) {
  if (!localServices().directoryExists(directory)) return false;
  NarrowPath pattern;
  appendOrRefuse(pattern, {directory, "\\*"});
  LocalSearch search;
  if (!search.start(pattern.c_str())) return true;
  for (const LocalFindData& entry : search)
    if (!isDotEntry(entry.name)) return true;
  return search.failed();
}

// Looked for by listing, never by opening: a running copy holds it open
// without sharing. True when the folder `dataFolderPath` holds the marker.
bool markerExists(const char* dataFolderPath = dataFolder) {
  NarrowPath path;
  appendOrRefuse(path, {dataFolderPath, "\\", layout::markerName.c_str()});
  LocalSearch search;
  if (!search.start(path.c_str())) return false;
  for (const LocalFindData& entry : search)
    if (!entry.isDirectory) return true;
  return false;
}

// Refuses folders that hold a library of someone else's: the cleanup of a
// complete run would delete it. True when a working library of this tool's
// own is left behind.
bool refuseAForeignLibrary() {
  // A link stands for a folder made elsewhere, by someone else: the run
  // would send what it leads to and delete it.
  LocalServices& local = localServices();
  if (local.entryOf(configurationFolder) == LocalEntry::link ||
      local.entryOf(dataFolder) == LocalEntry::link)
    reportError(messages::processFailed, messages::foreignLibrary);
  // Folders that hold nothing are no one's library: they are taken as they are.
  if (!holdsAnything(configurationFolder) && !holdsAnything(dataFolder)) return false;
  if (!markerExists()) reportError(messages::processFailed, messages::foreignLibrary);
  return true;
}

// The marker, locked for as long as this run uses the working library: a
// second copy in the same folder cannot take it.
class MarkerLock {
 public:
  MarkerLock() = default;
  MarkerLock(const MarkerLock&) = delete;
  MarkerLock& operator=(const MarkerLock&) = delete;
  ~MarkerLock() {
    if (held()) localServices().closeFile(handle);
  }

  bool held() const { return handle != invalidLocalHandle; }

  // Opens the marker, made when missing, and locks it; a box when it cannot.
  void take() {
    switch (localServices().lockFile(markerPath, handle)) {
      case Locking::locked:
        return;
      case Locking::held:
        reportError(messages::processFailed, messages::alreadyRunning);
      case Locking::failed:
        reportError(messages::processFailed, messages::cannotWritePc);
    }
  }

  // Deletes the marker and lets go of it.
  Deletion remove() {
    const LocalHandle locked = handle;
    handle = invalidLocalHandle;
    return localServices().deleteLockedFile(markerPath, locked);
  }

 private:
  LocalHandle handle = invalidLocalHandle;
};

void connectToDevice() {
  DeviceInitRecord connection = connectionRecord();
  if (deviceAccess().deviceConnect(&connection) < 0)
    reportConnectionFailure(messages::connectFailed, messages::cannotConnect);
  if (!localServices().waitForEvent(connection.event, connectionWait) || connection.result < 0)
    reportConnectionFailure(messages::answerFailed, messages::noAnswer);
}

// Makes the local working library, its marker first, and copies the
// device's configuration files into it.
void copyDeviceLibrary(DeviceLibraries& libraries, MarkerLock& marker) {
  localServices().createDirectory(dataFolder);
  if (!marker.held()) marker.take();
  localServices().createDirectory(configurationFolder);
  locateDeviceLibrary(libraries, u"\\");
}

// The modules of the working library before the download program ran, and
// those a working library left behind had removed.
Catalogue catalogueBefore(const DeviceLibraries& libraries) {
  Catalogue names;
  // A library whose configuration folder held nothing has no catalogue.
  if (libraries.origins.empty()) return names;
  // A catalogue cut short would count the modules after the break as removed.
  // A working library being finished may hold no module at all: its
  // download program removed every one, and the record names them.
  LocalSearch search;
  if (search.start(layout::cataloguePattern.c_str())) {
    for (const LocalFindData& entry : search) names.emplace_back(toWide(entry.name));
    if (search.failed()) reportError(messages::processFailed, messages::firstCatalogue);
  } else if (!libraries.finishing) {
    reportError(messages::processFailed, messages::firstCatalogue);
  }
  // Names equal without regard to case are one module.
  std::unordered_set<std::u16string> listed;
  for (const std::u16string& name : names) listed.insert(foldedName(name));
  for (const ConfOrigin& origin : libraries.origins)
    if (listed.insert(foldedName(origin.name)).second) names.push_back(origin.name);
  return names;
}

// Starts the download program on the working library and waits until the
// user has closed it.
void runDownloader() {
  LocalServices& local = localServices();
  StartedProcess downloader{invalidLocalHandle, invalidLocalHandle};
  const ProcessStart start =
      local.startProcess("InstallManager.exe", "Install Manager.exe", downloader);
  if (start == ProcessStart::declined)
    reportError(messages::processFailed, messages::elevationDeclined);
  if (start != ProcessStart::started)
    reportError(messages::processFailed, messages::cannotActivate);
  const ProcessEnd end = local.waitForProcess(downloader.process);
  local.closeHandle(downloader.process);
  local.closeHandle(downloader.thread);
  // A crash may have come half-way through an update, its configuration
  // taken away: what the working library holds now tells nothing.
  if (end == ProcessEnd::crashed) reportError(messages::processFailed, messages::downloaderCrashed);
}

// Sends every module of the working library as the catalogue finds it; the
// modules the library holds now. The folders every module uses are known
// before the first is sent: an update keeps what another module names.
Catalogue sendModules(const DeviceLibraries& libraries, DeviceFolders& inUse) {
  Catalogue names;
  std::vector<std::string> confNames;
  if (!forEachConfiguration([&](const char* name) {
        names.emplace_back(toWide(name));
        confNames.emplace_back(name);
      }))
    reportError(messages::processFailed, messages::secondCatalogue);
  for (const std::string& name : confNames) addFoldersInUse(libraries, name.c_str(), inUse);
  const FoldersInUse index(inUse);
  for (const std::string& name : confNames) sendModule(libraries, name.c_str(), index);
  return names;
}

// Removes from the device each module of `before` that `after` lacks.
void removeModules(const DeviceLibraries& libraries, const Catalogue& before,
                   const Catalogue& after, const DeviceFolders& inUse) {
  // Names equal without regard to case are one module, removed once.
  // The folded names kept, and then those removed already.
  std::unordered_set<std::u16string> settled;
  for (const std::u16string& name : after) settled.insert(foldedName(name));
  for (const std::u16string& name : before) {
    if (!settled.insert(foldedName(name)).second) continue;
    removeModuleFromDevice(libraries, name.c_str(), inUse);
  }
}

// The modules are on the device by now: what the box tells is the one thing
// left to do.
[[noreturn]] void reportUndeleted(const char* path) {
  std::string message = messages::cannotDeleteBefore;
  message += path;
  message += messages::cannotDeleteAfter;
  reportError(messages::processFailed, message.c_str());
}

const RefuseTooLong refuseTooLong = [](const char* directory, const char* name) {
  reportPathTooLong({directory, "\\", name});
};

// True for the tool's own data folder, in whatever case the desktop gives it.
bool holdsTheMarker(const char* folder) {
  return isDataFolder(folder) && (std::strcmp(folder, dataFolder) == 0 || markerExists(folder));
}

// Deletes the folders named `folder` (as `isFolder` tells) in every case, but
// for one that holds the marker: a desktop that tells case apart may hold one
// of the download program's beside the tool's own. Left in place, the next
// start would take what is in it for a download.
bool deleteEverySpelling(const char* folder, bool (*isFolder)(const char*), Cleanup& cleanup) {
  std::vector<std::string> names;
  LocalSearch search;
  // The current folder always lists "." at least: a search that finds
  // nothing has failed.
  const auto fail = [&]() {
    cleanup.stuck.assign(folder);
    return false;
  };
  if (!search.start("*")) return fail();
  for (const LocalFindData& entry : search)
    if (entry.isDirectory && isFolder(entry.name) && !holdsTheMarker(entry.name))
      names.emplace_back(entry.name);
  if (search.failed()) return fail();
  search.close();
  for (const std::string& name : names)
    if (!deleteLocalTree(name.c_str(), refuseTooLong, cleanup)) return false;
  return true;
}

// What the cleanup of a complete run left, once every module was sent, is
// no download: what is left of a module's data would pass for one, and the
// files it lacks be deleted from the device as stale. All of it goes but
// the working library's own files, and the run starts afresh.
void clearWhatIsLeftBehind(Cleanup& cleanup) {
  if (!deleteEverySpelling(configurationFolder, isConfigurationFolderName, cleanup) ||
      !deleteEverySpelling(dataFolder, isDataFolder, cleanup))
    reportUndeleted(cleanup.stuck.c_str());
  cleanup.keepsOwnFiles = true;
  if (!deleteLocalTree(dataFolder, refuseTooLong, cleanup)) reportUndeleted(cleanup.stuck.c_str());
}

// Any part of the working library left in place ends the run with a box: the
// next start would take it for part of its own.
void deleteWorkingLibrary(MarkerLock& marker) {
  Cleanup cleanup;
  // The record says first that every module was sent: what a cleanup that
  // stops part-way leaves would otherwise be taken for a download to finish,
  // its missing modules for removed and its missing files for stale. It goes
  // once the rest has gone, the marker last.
  writeSentRecord();
  clearWhatIsLeftBehind(cleanup);
  if (!deletePatiently(layout::recordPath.c_str(), false, cleanup))
    reportUndeleted(cleanup.stuck.c_str());
  if (marker.remove() != Deletion::deleted) reportUndeleted(markerPath);
  if (!deletePatiently(dataFolder, true, cleanup)) reportUndeleted(cleanup.stuck.c_str());
}

}  // namespace

void install(DeviceLibraries& libraries) {
  // Each check before the connection ends the run with nothing made,
  // changed or connected.
  refuseTheReadersFolder();
  refuseWithoutDownloader();
  MarkerLock marker;
  // A working library left behind is locked at once, so that the box of a
  // copy running in it comes before the connection; a new one is locked as
  // it is made.
  const bool leftBehind = refuseAForeignLibrary();
  if (leftBehind) marker.take();
  connectToDevice();
  // A working library whose download program may have started is finished
  // as the user left it; one without its record starts again afresh, and so
  // does one whose record says every module was sent, cleared first.
  WidePath recordedRoot;
  const RecordReading record =
      leftBehind ? readRunRecord(libraries, recordedRoot) : RecordReading::none;
  Cleanup cleanup;
  if (record == RecordReading::sent) clearWhatIsLeftBehind(cleanup);
  libraries.finishing = record == RecordReading::read || record == RecordReading::unreadable;
  copyDeviceLibrary(libraries, marker);
  // New modules go where they went in the run that broke off, even when
  // its sending left that library without a configuration file.
  if (record == RecordReading::read) libraries.root.assign(recordedRoot.c_str());
  const Catalogue before = catalogueBefore(libraries);
  writeRunRecord(libraries);
  runDownloader();
  DeviceFolders inUse;
  const Catalogue after = sendModules(libraries, inUse);
  removeModules(libraries, before, after, inUse);
  deviceAccess().deviceDisconnect();
  deleteWorkingLibrary(marker);
  std::exit(0);
}

namespace {

// The module's wide name and its data directory, both checked.
DataDirectory readModule(const char* confName, WidePath& name) {
  // A configuration that would reach the device under another name leaves a
  // module there that nothing lists.
  if (!readableName(confName)) reportError(messages::moduleFailed, messages::cannotReadModule);
  appendOrRefuse(name, {confName});
  // Nothing reaches the device through a link: the configuration file or its
  // data folder could be the user's own, anywhere on the desktop.
  NarrowPath configuration;
  localConfigurationFile(configuration, name.c_str());
  if (passesThroughLink(configuration.c_str()))
    reportError(messages::moduleFailed, messages::cannotReadModule);
  return readDataDirectory(name.c_str());
}

// The data directory the module `name` had in `library` before the download
// program ran, as the catalogue before recorded it; none for a module new
// there or one whose configuration named none.
DataDirectory dataDirectoryBefore(const DeviceLibraries& libraries, const DeviceChar* name,
                                  const std::u16string& library) {
  const ConfOrigin* origin = libraries.origin(name, library);
  DataPathEntry none;
  none.read = DataPathEntry::Read::missing;
  return dataDirectoryIfNamed(origin == nullptr ? none : origin->dataPath);
}

}  // namespace

void addFoldersInUse(const DeviceLibraries& libraries, const char* confName, DeviceFolders& inUse) {
  WidePath name;
  const DataDirectory data = readModule(confName, name);
  const NarrowPath* dataDirectory = data.folder();
  if (dataDirectory == nullptr) return;
  for (const std::u16string& library : libraries.holding(name.c_str()))
    inUse.push_back(deviceDataFolderName(library, *dataDirectory));
}

void sendModule(const DeviceLibraries& libraries, const char* confName, const FoldersInUse& inUse) {
  WidePath name;
  const DataDirectory data = readModule(confName, name);
  const NarrowPath* dataDirectory = data.folder();
  if (dataDirectory == nullptr) return;
  if (passesThroughLink(dataDirectory->c_str()))
    reportError(messages::moduleFailed, messages::cannotReadModule);
  if (!localServices().directoryExists(dataDirectory->c_str())) return;
  if (!convertsFaithfully(dataDirectory->c_str()))
    reportError(messages::moduleFailed, messages::cannotReadModule);
  for (const std::u16string& library : libraries.holding(name.c_str())) {
    const DataDirectory before = dataDirectoryBefore(libraries, name.c_str(), library);
    sendModuleTo({library.c_str(), !libraries.root.empty(), inUse, before.folder()}, name.c_str(),
                 *dataDirectory);
  }
}

}  // namespace zm
