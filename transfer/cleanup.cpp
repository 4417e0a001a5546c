// The deletions of the local working library, through LocalServices, and
// the boxes of what they could not delete.

#include "transfer/cleanup.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/LocalServices.h"
#include "transfer/boxes.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/localfiles.h"
#include "transfer/paths.h"
#include "transfer/progress.h"

namespace zm {

namespace {

const char* const configurationFolder = layout::configurationFolder.c_str();
const char* const dataFolder = layout::dataFolder.c_str();
const char* const markerPath = layout::markerPath.c_str();

// Deletes the folder `dir`, no link, and everything in it, but for the files
// the top folder keeps (which keep the folder too).
bool deleteFolderAndContents(const char* dir, const RefuseTooLong& refuse, Cleanup& cleanup) {
  LocalListingPattern pattern;
  NarrowPath entryPath;
  if (!localListingPattern(pattern, dir)) {
    refuse(dir, layout::wildcard.c_str());
    return false;
  }
  entryPath.append(pattern.path.c_str(), pattern.directoryLength);
  const std::size_t prefixLength = entryPath.length();
  // Only the top directory keeps a file; the walk below it deletes all.
  const bool keepsOwnFiles = cleanup.keepsOwnFiles;
  cleanup.keepsOwnFiles = false;
  bool keeps = false;

  LocalSearch search;
  if (!search.start(pattern.path.c_str())) {
    cleanup.stuck.assign(dir);
    return false;
  }

  for (const LocalFindData& entry : search) {
    if (isDotEntry(entry.name)) continue;
    if (keepsOwnFiles && isWorkingLibraryFile(dir, entry)) {
      keeps = true;
      continue;
    }
    entryPath.truncate(prefixLength);
    if (!entryPath.append(entry.name)) {
      refuse(dir, entry.name);
      return false;
    }
    const bool deleted = entry.isDirectory
                             ? deleteFolderAndContents(entryPath.c_str(), refuse, cleanup)
                             : deletePatiently(entryPath.c_str(), Deleted::file, cleanup);
    if (!deleted) return false;
  }
  if (search.failed()) {
    cleanup.stuck.assign(dir);
    return false;
  }
  search.close();
  return keeps || deletePatiently(dir, Deleted::emptyFolder, cleanup);
}

// The modules are on the device by now: what the box tells is the one thing
// left to do.
[[noreturn]] void reportUndeleted(const char* path) { reportError(boxes::cannotDelete, path); }

const RefuseTooLong refuseTooLong = [](const char* directory, const char* name) {
  reportPathTooLong({directory, layout::separator.c_str(), name});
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
  if (!search.start(layout::wildcard.c_str())) return fail();
  for (const LocalFindData& entry : search)
    if (entry.isDirectory && isFolder(entry.name) && !holdsTheMarker(entry.name))
      names.emplace_back(entry.name);
  if (search.failed()) return fail();
  search.close();
  for (const std::string& name : names)
    if (!deleteLocalTree(name.c_str(), refuseTooLong, cleanup)) return false;
  return true;
}

}  // namespace

bool deletePatiently(const char* path, Deleted what, Cleanup& cleanup) {
  LocalServices& local = localServices();
  for (;;) {
    stillWorking();
    const Deletion result =
        what == Deleted::emptyFolder ? local.removeDirectory(path) : local.deleteFile(path);
    if (result == Deletion::deleted) return true;
    if (result == Deletion::failed || cleanup.waited >= Cleanup::patience) break;
    local.pause(Cleanup::retryPause);
    cleanup.waited += Cleanup::retryPause;
  }
  // The path came from a buffer of the same capacity.
  cleanup.stuck.assign(path);
  return false;
}

bool deleteLocalTree(const char* dir, const RefuseTooLong& refuse, Cleanup& cleanup) {
  // A listing through a link would list, and the walk delete, its target;
  // one that may be a link is named in the box instead.
  const LocalEntry entry = localServices().entryOf(dir);
  if (entry == LocalEntry::unknown) {
    cleanup.stuck.assign(dir);
    return false;
  }
  if (entry == LocalEntry::link) {
    cleanup.keepsOwnFiles = false;
    return deletePatiently(dir, Deleted::file, cleanup);
  }
  return deleteFolderAndContents(dir, refuse, cleanup);
}

void clearWhatIsLeftBehind(Cleanup& cleanup) {
  if (!deleteEverySpelling(configurationFolder, isConfigurationFolderName, cleanup) ||
      !deleteEverySpelling(dataFolder, isDataFolder, cleanup))
    reportUndeleted(cleanup.stuck.c_str());
  cleanup.keepsOwnFiles = true;
  if (!deleteLocalTree(dataFolder, refuseTooLong, cleanup)) reportUndeleted(cleanup.stuck.c_str());
}

void deleteWorkingLibrary(MarkerLock& marker) {
  enterPhase(Phase::cleaningUp);
  Cleanup cleanup;
  // The record says by now that every module was sent: what a cleanup that
  // stops part-way leaves would otherwise be taken for a download to finish,
  // its missing modules for removed and its missing files for stale. It goes
  // once the rest has gone, the marker last.
  clearWhatIsLeftBehind(cleanup);
  if (!deletePatiently(layout::recordPath.c_str(), Deleted::file, cleanup))
    reportUndeleted(cleanup.stuck.c_str());
  if (marker.remove() != Deletion::deleted) reportUndeleted(markerPath);
  if (!deletePatiently(dataFolder, Deleted::emptyFolder, cleanup))
    reportUndeleted(cleanup.stuck.c_str());
}

}  // namespace zm
