#include "transfer/install.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/LocalServices.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/locallibrary.h"
#include "transfer/text.h"

namespace {

const char* const processFailed = "Process failed";
const char* const confPattern = "mods.d\\*.conf";
const char* const cannotOpenFirst =
    "Sorry, I can't seem to open the files in local mods.d directory";
const char* const cannotOpenSecond = "Sorry, I could not open a\nfile in the mods.d directory.";
const char* const cannotReadModule =
    "Sorry, I can't seem to read files\nfrom your newly downloaded module.";
constexpr std::uint32_t connectionWait = 10000;

// The names of the configuration files in the local mods.d, in wide form.
using Catalogue = std::vector<std::u16string>;

// Appends the wide form of a narrow text; false when it would not fit.
bool appendWide(WidePath& path, const char* narrow) { return path.append(toWide(narrow)); }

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

// Sends the module's data files, then its configuration file, to the library
// at root `library`.
void sendModuleTo(const DeviceChar* library, const DeviceChar* name,
                  const NarrowPath& dataDirectory) {
  NarrowPath localPath;
  if (!localPath.assign(dataDirectory.c_str()) || !localPath.append("\\*"))
    reportPathTooLong({dataDirectory.c_str(), "\\*"});
  WidePath devicePath;
  if (!devicePath.assign(library) || !appendWide(devicePath, dataDirectory.c_str()) ||
      !devicePath.append(u"\\"))
    reportPathTooLong({library, toWide(dataDirectory.c_str()), u"\\"});
  WidePath configurationDirectory;
  WidePath configuration;
  WidePath configurationSource;
  if (!configurationDirectory.assign(library) || !configurationDirectory.append(u"mods.d\\") ||
      !configuration.assign(configurationDirectory.c_str()) || !configuration.append(name) ||
      !configurationSource.assign(u"mods.d\\") || !configurationSource.append(name))
    reportPathTooLong({library, u"mods.d\\", name});

  LocalFindData entry;
  LocalSearch search(localServices().findFirstFile(localPath.c_str(), entry));
  if (!search.valid()) reportError("Process Failed", cannotReadModule);
  // Until the new configuration arrives after the last data file the module
  // is not listed on the device: a run cut short leaves it absent, never its
  // old configuration over a mix of old and new data.
  deviceAccess().deviceDeleteFile(configuration.c_str());
  createDeviceDirectories(devicePath);
  const std::size_t deviceDirectoryLength = devicePath.length();
  FindStep step;
  do {
    if (entry.isDirectory) continue;
    // A file the device could only get under another name would leave the
    // module there incomplete.
    if (!convertsFaithfully(entry.name)) reportError("Process Failed", cannotReadModule);
    localPath.truncate(dataDirectory.length() + 1);
    devicePath.truncate(deviceDirectoryLength);
    WidePath source;
    if (!localPath.append(entry.name) || !appendWide(source, localPath.c_str()))
      reportPathTooLong({dataDirectory.c_str(), "\\", entry.name});
    if (!appendWide(devicePath, entry.name))
      reportPathTooLong({devicePath.c_str(), toWide(entry.name)});
    sendFileToDevice(source.c_str(), devicePath.c_str());
  } while ((step = localServices().findNextFile(search.get(), entry)) == FindStep::found);
  // A listing cut short would send the configuration of a module sent in part.
  if (step == FindStep::failed) reportError("Process Failed", cannotReadModule);
  search.release();

  createDeviceDirectories(configurationDirectory);
  sendConfigurationToDevice(configurationSource.c_str(), configuration.c_str());
}

}  // namespace

void install(DeviceLibraries& libraries) {
  LocalServices& local = localServices();
  DeviceAccess& device = deviceAccess();

  if (localFileExists("Quill.exe"))
    reportError(processFailed,
                "I'm shutting down because there is a copy of quill.exe in this directory.  You "
                "must NOT run this installer in your Quill directory.");

  DeviceInitRecord connection{12, 0, 0};
  if (device.deviceConnect(&connection) < 0)
    reportConnectionFailure("CeRapiInit failed",
                            "Sorry, I could not connect to your mobile device");
  if (!local.waitForEvent(connection.event, connectionWait) || connection.result < 0)
    reportConnectionFailure("rapiinit failed",
                            "Sorry, I could not connect to\nyour mobile device.");

  local.createDirectory("mods.d");
  local.createDirectory("modules");
  locateDeviceLibrary(libraries, u"\\");

  Catalogue confsBefore;
  // A library whose configuration folder held nothing has no catalogue.
  if (!libraries.origins.empty()) {
    LocalFindData entry;
    LocalSearch search(local.findFirstFile(confPattern, entry));
    if (!search.valid()) reportError(processFailed, cannotOpenFirst);
    FindStep step;
    do confsBefore.emplace_back(toWide(entry.name));
    while ((step = local.findNextFile(search.get(), entry)) == FindStep::found);
    // A catalogue cut short would count the modules after the break as removed.
    if (step == FindStep::failed) reportError(processFailed, cannotOpenFirst);
  }

  StartedProcess downloader{invalidLocalHandle, invalidLocalHandle};
  if (!local.startProcess("InstallManager.exe", "Install Manager.exe", downloader))
    reportError(processFailed, "Sorry, I could not activate\n InstallManager.");
  local.waitForProcess(downloader.process);
  local.closeHandle(downloader.process);
  local.closeHandle(downloader.thread);

  Catalogue confsAfter;
  DeviceFolders inUse;
  {
    LocalFindData entry;
    LocalSearch search(local.findFirstFile(confPattern, entry));
    if (!search.valid()) reportError(processFailed, cannotOpenSecond);
    FindStep step;
    do {
      confsAfter.emplace_back(toWide(entry.name));
      sendModule(libraries, entry.name, inUse);
    } while ((step = local.findNextFile(search.get(), entry)) == FindStep::found);
    if (step == FindStep::failed) reportError(processFailed, cannotOpenSecond);
  }

  // Names equal without regard to case are one module, removed once.
  Catalogue removed;
  for (const std::u16string& before : confsBefore) {
    if (holdsModule(confsAfter, before) || holdsModule(removed, before)) continue;
    removeModuleFromDevice(libraries, before.c_str(), inUse);
    removed.push_back(before);
  }

  device.deviceDisconnect();
  // Cleanup that cannot reach every file of the working library is no success.
  const RefuseTooLong refuse = [](const char* directory, const char* name) {
    reportPathTooLong({directory, "\\", name});
  };
  deleteLocalTree("mods.d", refuse);
  deleteLocalTree("modules", refuse);
  std::exit(0);
}

void sendModule(const DeviceLibraries& libraries, const char* confName, DeviceFolders& inUse) {
  // A configuration that would reach the device under another name leaves a
  // module there that nothing lists.
  if (!convertsFaithfully(confName)) reportError("Process Failed", cannotReadModule);
  WidePath name;
  if (!appendWide(name, confName)) reportPathTooLong({confName});
  NarrowPath dataDirectory;
  readDataPath(name.c_str(), dataDirectory);
  if (!liesBelowLibraryRoot(dataDirectory.c_str())) return;

  const std::vector<std::u16string> targets = libraries.holding(name.c_str());
  for (const std::u16string& library : targets)
    inUse.push_back(library + toWide(dataDirectory.c_str()) + u"\\");
  if (!localServices().directoryExists(dataDirectory.c_str())) return;
  if (!convertsFaithfully(dataDirectory.c_str())) reportError("Process Failed", cannotReadModule);
  for (const std::u16string& library : targets)
    sendModuleTo(library.c_str(), name.c_str(), dataDirectory);
}
