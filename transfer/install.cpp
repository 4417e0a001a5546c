#include "transfer/install.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/CaseFold.h"
#include "platform/LocalServices.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/locallibrary.h"
#include "transfer/messages.h"
#include "transfer/text.h"

namespace zm {

namespace {

constexpr std::uint32_t connectionWait = 10000;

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

bool holdsModule(const Catalogue& catalogue, const std::u16string& name) {
  for (const std::u16string& other : catalogue)
    if (equalNoCase(other.c_str(), name.c_str())) return true;
  return false;
}

// The paths of one module's upload to one library, each refused when too long.
struct Upload {
  Upload(const DeviceChar* library, const DeviceChar* name, const NarrowPath& dataDirectory) {
    appendOrRefuse(localFiles, {dataDirectory.c_str(), "\\*"});
    appendOrRefuse(deviceDirectory, {library, toWide(dataDirectory.c_str()), u"\\"});
    // The two shorter paths fit where this one does.
    appendOrRefuse(configuration, {library, u"mods.d\\", name});
    appendOrRefuse(configurationDirectory, {library, u"mods.d\\"});
    appendOrRefuse(configurationSource, {u"mods.d\\", name});
  }

  NarrowPath localFiles;  // the pattern of the local data directory's entries
  WidePath deviceDirectory;
  WidePath configuration;
  WidePath configurationDirectory;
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
std::vector<std::string> moduleFiles(const NarrowPath& pattern) {
  LocalSearch files;
  const auto fail = [&files]() {
    files.close();
    reportError(messages::moduleFailed, messages::cannotReadModule);
  };
  if (!files.start(pattern.c_str())) fail();
  std::vector<std::string> names;
  for (const LocalFindData& entry : files) {
    if (entry.isDirectory) continue;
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
  const std::vector<std::string> files = moduleFiles(upload.localFiles);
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
  if (!search.start("mods.d\\*.conf")) return false;
  for (const LocalFindData& entry : search) each(entry.name);
  return !search.failed();
}

void refuseTheReadersFolder() {
  if (localFileExists("Quill.exe")) reportError(messages::processFailed, messages::readerPresent);
}

void connectToDevice() {
  DeviceInitRecord connection{12, 0, 0};
  if (deviceAccess().deviceConnect(&connection) < 0)
    reportConnectionFailure(messages::connectFailed, messages::cannotConnect);
  if (!localServices().waitForEvent(connection.event, connectionWait) || connection.result < 0)
    reportConnectionFailure(messages::answerFailed, messages::noAnswer);
}

// Makes the local working library and copies the device's configuration
// files into it.
void copyDeviceLibrary(DeviceLibraries& libraries) {
  localServices().createDirectory("mods.d");
  localServices().createDirectory("modules");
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
  Catalogue removed;
  for (const std::u16string& name : before) {
    if (holdsModule(after, name) || holdsModule(removed, name)) continue;
    removeModuleFromDevice(libraries, name.c_str(), inUse);
    removed.push_back(name);
  }
}

void deleteWorkingLibrary() {
  // Cleanup that cannot reach every file of the working library is no success.
  const RefuseTooLong refuse = [](const char* directory, const char* name) {
    reportPathTooLong({directory, "\\", name});
  };
  deleteLocalTree("mods.d", refuse);
  deleteLocalTree("modules", refuse);
}

}  // namespace

void install(DeviceLibraries& libraries) {
  refuseTheReadersFolder();
  connectToDevice();
  copyDeviceLibrary(libraries);
  const Catalogue before = catalogueBefore(libraries);
  runDownloader();
  DeviceFolders inUse;
  const Catalogue after = sendModules(libraries, inUse);
  removeModules(libraries, before, after, inUse);
  deviceAccess().deviceDisconnect();
  deleteWorkingLibrary();
  std::exit(0);
}

void sendModule(const DeviceLibraries& libraries, const char* confName, DeviceFolders& inUse) {
  // A configuration that would reach the device under another name leaves a
  // module there that nothing lists.
  if (!readableName(confName)) reportError(messages::moduleFailed, messages::cannotReadModule);
  WidePath name;
  appendOrRefuse(name, {confName});
  NarrowPath dataDirectory;
  readDataPath(name.c_str(), dataDirectory);
  if (!liesBelowLibraryRoot(dataDirectory.c_str())) return;

  const std::vector<std::u16string> targets = libraries.holding(name.c_str());
  for (const std::u16string& library : targets)
    inUse.push_back(library + toWide(dataDirectory.c_str()) + u"\\");
  if (!localServices().directoryExists(dataDirectory.c_str())) return;
  if (!convertsFaithfully(dataDirectory.c_str()))
    reportError(messages::moduleFailed, messages::cannotReadModule);
  for (const std::u16string& library : targets)
    sendModuleTo(library.c_str(), name.c_str(), dataDirectory);
}

}  // namespace zm
