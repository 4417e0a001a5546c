// The run's sequence, and what only it uses: the working library made from
// the device, the catalogue before the download program, and the download
// program started and waited for. The desktop through LocalServices, the
// device through DeviceAccess and the units of each phase.

#include "transfer/install.h"

#include <cstdlib>
#include <unordered_set>

#include "platform/CaseFold.h"
#include "platform/LocalServices.h"
#include "transfer/boxes.h"
#include "transfer/cleanup.h"
#include "transfer/connection.h"
#include "transfer/devicemark.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/progress.h"
#include "transfer/removal.h"
#include "transfer/runrecord.h"
#include "transfer/sending.h"
#include "transfer/text.h"
#include "transfer/workinglibrary.h"

namespace zm {

namespace {

// Makes the local working library, its marker first, and copies the
// device's configuration files into it.
void copyDeviceLibrary(DeviceLibraries& libraries, MarkerLock& marker) {
  localServices().createDirectory(layout::dataFolder.c_str());
  if (!marker.held()) marker.take();
  localServices().createDirectory(layout::configurationFolder.c_str());
  locateDeviceLibrary(libraries, layout::deviceTop.c_str());
}

// The modules of the working library before the download program ran, and
// those a working library left behind had removed. Notes in the catalogue what the
// working library's configurations name.
Catalogue catalogueBefore(DeviceLibraries& libraries) {
  Catalogue names;
  // A library whose configuration folder held nothing has no catalogue,
  // unless a run that broke off left modules in the working library.
  if (libraries.origins.empty() && !libraries.finishing) return names;
  // A catalogue cut short would count the modules after the break as removed.
  // A working library being finished may hold no module at all: its
  // download program removed every one, and the record names them.
  LocalSearch search;
  if (search.start(layout::cataloguePattern.c_str())) {
    for (const LocalFindData& entry : search) names.emplace_back(toWide(entry.name));
    if (search.failed()) reportError(boxes::firstCatalogue);
  } else if (!libraries.finishing) {
    reportError(boxes::firstCatalogue);
  }
  noteWorkingDataPaths(libraries, names);
  // Names equal without regard to case are one module.
  std::unordered_set<std::u16string> listed;
  for (const std::u16string& name : names) listed.insert(foldedName(name));
  for (const ConfOrigin& origin : libraries.origins)
    if (listed.insert(foldedName(origin.name)).second) names.push_back(origin.name);
  return names;
}

// Starts the download program on the working library, names it in the
// marker, and waits until the user has closed it.
void runDownloader(MarkerLock& marker) {
  LocalServices& local = localServices();
  StartedProcess downloader{invalidLocalHandle, invalidLocalHandle};
  const ProcessStart start = local.startProcess(layout::downloaderProgram.c_str(),
                                                layout::downloaderCommandLine.c_str(), downloader);
  if (start == ProcessStart::declined) reportError(boxes::elevationDeclined);
  if (start != ProcessStart::started) reportCannotActivate();
  marker.nameDownloader(downloader.process);
  enterPhase(Phase::waitingForDownloader);
  const ProcessEnd end = local.waitForProcess(downloader.process);
  local.closeHandle(downloader.process);
  local.closeHandle(downloader.thread);
  // A crash may have come half-way through an update, its configuration
  // taken away: what the working library holds now tells nothing.
  if (end == ProcessEnd::crashed) reportError(boxes::downloaderCrashed);
}

}  // namespace

void install(DeviceLibraries& libraries) {
  enterPhase(Phase::readingDevice);
  // Each check before the connection ends the run with nothing made,
  // changed or connected.
  refuseTheReadersFolder();
  refuseWithoutDownloader();
  MarkerLock marker;
  // A working library left behind is locked at once, so that the box of a
  // copy running in it, or of the download program a run that broke off
  // left open on it, comes before the connection; a new one is locked as it
  // is made.
  const bool leftBehind = refuseAForeignLibraryFindingOurOwn();
  if (leftBehind) {
    marker.take();
    marker.refuseWhileItsDownloaderRuns();
  }
  connectToDevice();
  // A working library whose download program may have started is finished
  // as the user left it; one without its record starts again afresh, and so
  // does one whose record says every module was sent, cleared first.
  WidePath recordedRoot;
  std::string runId;
  const RecordReading record =
      leftBehind ? readRunRecord(libraries, recordedRoot, runId) : RecordReading::none;
  // A run is finished only on its own device: on another, whose library may
  // hold modules of the same names, it would remove and replace that
  // device's own.
  if (record == RecordReading::read && !deviceMarked(recordedRoot, runId))
    reportError(boxes::anotherDevice);
  Cleanup cleanup;
  if (record == RecordReading::sent) clearWhatIsLeftBehind(cleanup);
  libraries.finishing = record == RecordReading::read || record == RecordReading::unreadable;
  copyDeviceLibrary(libraries, marker);
  // New modules go where they went in the run that broke off, even when
  // its sending left that library without a configuration file.
  if (record == RecordReading::read) libraries.root.assign(recordedRoot.c_str());
  const Catalogue before = catalogueBefore(libraries);
  if (record != RecordReading::read) runId = newRunId();
  markDevice(libraries.root, runId);
  writeRunRecord(libraries, runId);
  runDownloader(marker);
  DeviceFolders inUse;
  const Catalogue after = sendModules(libraries, inUse);
  removeModules(libraries, before, after, inUse);
  // The record says every module was sent before the mark goes: a run cut
  // short between the two is done, and the next start begins afresh.
  writeSentRecord();
  unmarkDevice(libraries.root);
  deviceAccess().deviceDisconnect();
  deleteWorkingLibrary(marker);
  std::exit(0);
}

}  // namespace zm
