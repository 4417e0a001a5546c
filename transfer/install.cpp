#include <cstdlib>
#include <string>
#include <vector>

#include "app/ZMInstallMGR.h"
#include "transfer/devicefiles.h"
#include "transfer/handles.h"
#include "transfer/locallibrary.h"

namespace {

const char* const processFailed = "Process failed";
const char* const confPattern = "mods.d\\*.conf";
const char* const cannotOpenFirst =
    "Sorry, I can't seem to open the files in local mods.d directory";
const char* const cannotOpenSecond = "Sorry, I could not open a\nfile in the mods.d directory.";
const char* const cannotReadModule =
    "Sorry, I can't seem to read files\nfrom your newly downloaded module.";
constexpr std::uint32_t connectionWait = 10000;

using Catalogue = std::vector<std::string>;

// Appends the wide form of a narrow text; false when it would not fit.
bool appendWide(ZMInstallMGR& window, WidePath& path, const char* narrow) {
  return path.append(window.toWide(narrow));
}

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

// Two names of one module: equal without regard to case.
bool sameModule(ZMInstallMGR& window, const std::string& a, const std::string& b) {
  return a.size() == b.size() && window.findNoCase(a.c_str(), b.c_str()) == a.c_str();
}

}  // namespace

long ZMInstallMGR::onCmdInstall(FXObject*, FXSelector, void*) {
  LocalServices& local = localServices();
  DeviceAccess& device = deviceAccess();

  if (localFileExists("Quill.exe"))
    reportError(processFailed,
                "I'm shutting down because there is a copy of quill.exe in this directory.  You "
                "must NOT run this installer in your Quill directory.");

  DeviceInitRecord connection{12, 0, 0};
  if (device.deviceConnect(&connection) < 0) {
    showErrorBox("CeRapiInit failed", "Sorry, I could not connect to your mobile device");
    device.deviceDisconnect();
    std::exit(-1);
  }
  if (!local.waitForEvent(connection.event, connectionWait) || connection.result < 0) {
    showErrorBox("rapiinit failed", "Sorry, I could not connect to\nyour mobile device.");
    device.deviceDisconnect();
    std::exit(-1);
  }

  local.createDirectory("mods.d");
  local.createDirectory("modules");
  locateDeviceLibrary(u"\\");

  Catalogue confsBefore;
  if (!deviceLibraryRoot.empty()) {
    LocalFindData entry;
    LocalSearch search(local.findFirstFile(confPattern, entry));
    if (!search.valid()) reportError(processFailed, cannotOpenFirst);
    FindStep step;
    do confsBefore.push_back(entry.name);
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
  {
    LocalFindData entry;
    LocalSearch search(local.findFirstFile(confPattern, entry));
    if (!search.valid()) reportError(processFailed, cannotOpenSecond);
    FindStep step;
    do {
      confsAfter.push_back(entry.name);
      sendModule(entry.name);
    } while ((step = local.findNextFile(search.get(), entry)) == FindStep::found);
    if (step == FindStep::failed) reportError(processFailed, cannotOpenSecond);
  }

  for (const std::string& before : confsBefore) {
    bool kept = false;
    for (const std::string& after : confsAfter) kept = kept || sameModule(*this, before, after);
    if (!kept) {
      WidePath name;
      if (!appendWide(*this, name, before.c_str())) reportPathTooLong({before.c_str()});
      removeModuleFromDevice(name.c_str());
    }
  }

  device.deviceDisconnect();
  deleteLocalTree("mods.d");
  deleteLocalTree("modules");
  std::exit(0);
}

void ZMInstallMGR::sendModule(const char* confName) {
  WidePath name;
  if (!appendWide(*this, name, confName)) reportPathTooLong({confName});
  NarrowPath dataDirectory;
  readDataPath(name.c_str(), dataDirectory);
  if (!liesBelowLibraryRoot(dataDirectory.c_str()) || !convertsFaithfully(confName) ||
      !convertsFaithfully(dataDirectory.c_str()) ||
      !localServices().directoryExists(dataDirectory.c_str()))
    return;

  NarrowPath localPath;
  if (!localPath.assign(dataDirectory.c_str()) || !localPath.append("\\*"))
    reportPathTooLong({dataDirectory.c_str(), "\\*"});
  WidePath devicePath;
  if (!devicePath.assign(deviceLibraryRoot.c_str()) ||
      !appendWide(*this, devicePath, dataDirectory.c_str()) || !devicePath.append(u"\\"))
    reportPathTooLong({deviceLibraryRoot.c_str(), toWide(dataDirectory.c_str()), u"\\"});
  createDeviceDirectories(devicePath);

  LocalFindData entry;
  LocalSearch search(localServices().findFirstFile(localPath.c_str(), entry));
  if (!search.valid()) reportError("Process Failed", cannotReadModule);
  localPath.truncate(dataDirectory.length() + 1);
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
    if (!localPath.append(entry.name) || !appendWide(*this, source, localPath.c_str()))
      reportPathTooLong({dataDirectory.c_str(), "\\", entry.name});
    if (!appendWide(*this, devicePath, entry.name))
      reportPathTooLong({devicePath.c_str(), toWide(entry.name)});
    sendFileToDevice(source.c_str(), devicePath.c_str());
  } while ((step = localServices().findNextFile(search.get(), entry)) == FindStep::found);
  // A listing cut short would send the configuration of a module sent in part.
  if (step == FindStep::failed) reportError("Process Failed", cannotReadModule);
  search.release();

  WidePath configurationDirectory;
  configurationDirectory.assign(deviceLibraryRoot.c_str());
  if (!configurationDirectory.append(u"mods.d\\"))
    reportPathTooLong({deviceLibraryRoot.c_str(), u"mods.d\\"});
  createDeviceDirectories(configurationDirectory);
  WidePath source;
  WidePath destination;
  if (!source.assign(u"mods.d\\") || !source.append(name.c_str()) ||
      !destination.assign(configurationDirectory.c_str()) || !destination.append(name.c_str()))
    reportPathTooLong({configurationDirectory.c_str(), name.c_str()});
  sendFileToDevice(source.c_str(), destination.c_str());
}
