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
#include "transfer/text.h"

namespace zm {

namespace {

constexpr std::uint32_t connectionWait = 10000;

// The local working library's two folders.
const char* const configurationFolder = layout::configurationFolder.c_str();
const char* const dataFolder = layout::dataFolder.c_str();

// The names of the configuration files in the local mods.d, in wide form.
using Catalogue = std::vector<std::u16string>;

// Asks the device for each directory of `directory` (ending in "\\") from the
// top down, so that a module of a new kind, or the first module of a new
// library, has somewhere to go. Directories that exist already refuse quietly.
void createDeviceDirectories(const WidePath& directory) {
  WidePath prefix;
  const DeviceChar* text = directory.c_str();
  for (std::size_t i = 1; i < directory.length(); ++i) {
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

const char* const markerName = layout::markerName.c_str();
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
    if (entry.isDirectory || isWorkingLibraryMarker(directory.c_str(), entry.name)) continue;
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

// Sends the module's data files, then its configuration file, to the library
// at root `library`.
void sendModuleTo(const DeviceChar* library, const DeviceChar* name,
                  const NarrowPath& dataDirectory) {
  const Upload upload(library, name, dataDirectory);
  const std::vector<std::string> files = moduleFiles(dataDirectory, upload.localFiles);
  // Until the new configuration arrives after the last data file the module
  // is not listed on the device: a run cut short leaves it absent, never its
  // old configuration over a mix of old and new data.
  deviceAccess().deviceDeleteFile(upload.configuration.c_str());
  createDeviceDirectories(upload.deviceDirectory);
  sendDataFiles(files, upload.localFiles, upload.deviceDirectory);
  createDeviceDirectories(upload.configurationDirectory);
  sendConfigurationToDevice(upload.configurationSource.c_str(), upload.configuration.c_str());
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
// without sharing.
bool markerExists() {
  LocalSearch search;
  if (!search.start(markerPath)) return false;
  for (const LocalFindData& entry : search)
    if (!entry.isDirectory) return true;
  return false;
}

// Refuses folders that hold a library of someone else's: the cleanup of a
// complete run would delete it. True when a working library of this tool's
// own is left behind.
bool refuseAForeignLibrary() {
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

// The modules of the working library before the download program ran.
Catalogue catalogueBefore(const DeviceLibraries& libraries) {
  Catalogue names;
  // A library whose configuration folder held nothing has no catalogue.
  if (libraries.origins.empty()) return names;
  // A catalogue cut short would count the modules after the break as removed.
  if (!forEachConfiguration([&](const char* name) { names.emplace_back(toWide(name)); }))
    reportError(messages::processFailed, messages::firstCatalogue);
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
// modules the library holds now.
Catalogue sendModules(const DeviceLibraries& libraries, DeviceFolders& inUse) {
  Catalogue names;
  if (!forEachConfiguration([&](const char* name) {
        names.emplace_back(toWide(name));
        sendModule(libraries, name, inUse);
      }))
    reportError(messages::processFailed, messages::secondCatalogue);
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

// Any part of the working library left in place ends the run with a box: the
// next start would take it for part of its own.
void deleteWorkingLibrary(MarkerLock& marker) {
  const RefuseTooLong refuse = [](const char* directory, const char* name) {
    reportPathTooLong({directory, "\\", name});
  };
  Cleanup cleanup;
  if (!deleteLocalTree(configurationFolder, refuse, cleanup))
    reportUndeleted(cleanup.stuck.c_str());
  cleanup.kept = markerName;
  if (!deleteLocalTree(dataFolder, refuse, cleanup)) reportUndeleted(cleanup.stuck.c_str());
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
  if (refuseAForeignLibrary()) marker.take();
  connectToDevice();
  copyDeviceLibrary(libraries, marker);
  const Catalogue before = catalogueBefore(libraries);
  runDownloader();
  DeviceFolders inUse;
  const Catalogue after = sendModules(libraries, inUse);
  removeModules(libraries, before, after, inUse);
  deviceAccess().deviceDisconnect();
  deleteWorkingLibrary(marker);
  std::exit(0);
}

void sendModule(const DeviceLibraries& libraries, const char* confName, DeviceFolders& inUse) {
  // A configuration that would reach the device under another name leaves a
  // module there that nothing lists.
  if (!readableName(confName)) reportError(messages::moduleFailed, messages::cannotReadModule);
  WidePath name;
  appendOrRefuse(name, {confName});
  const DataDirectory data = readDataDirectory(name.c_str());
  const NarrowPath* dataDirectory = data.folder();
  if (dataDirectory == nullptr) return;

  const std::vector<std::u16string> targets = libraries.holding(name.c_str());
  for (const std::u16string& library : targets)
    inUse.push_back(deviceDataFolderName(library, *dataDirectory));
  if (!localServices().directoryExists(dataDirectory->c_str())) return;
  if (!convertsFaithfully(dataDirectory->c_str()))
    reportError(messages::moduleFailed, messages::cannotReadModule);
  for (const std::u16string& library : targets)
    sendModuleTo(library.c_str(), name.c_str(), *dataDirectory);
}

}  // namespace zm
