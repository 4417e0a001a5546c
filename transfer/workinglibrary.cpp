// The checks before the connection, the marker and its lock, through
// LocalServices.

#include "transfer/workinglibrary.h"

#include <string>
#include <string_view>

#include "transfer/PathBuffer.h"
#include "transfer/boxes.h"
#include "transfer/downloaderidentity.h"
#include "transfer/errors.h"
#include "transfer/layout.h"
#include "transfer/localfiles.h"
#include "transfer/paths.h"
#include "transfer/remedies.h"

namespace zm {

namespace {

const char* const configurationFolder = layout::configurationFolder.c_str();
const char* const dataFolder = layout::dataFolder.c_str();
const char* const markerPath = layout::markerPath.c_str();

// True when the local directory `directory` is there and holds an entry,
// or cannot be listed to tell.
bool holdsAnything(const char* directory) {
  const Presence presence = localServices().directoryExists(directory);
  if (presence == Presence::absent) return false;
  if (presence == Presence::unknown) return true;
  LocalListingPattern pattern;
  localListingPatternOrRefuse(pattern, directory);
  LocalSearch search;
  if (!search.start(pattern.path.c_str())) return true;
  for (const LocalFindData& entry : search)
    if (!isDotEntry(entry.name)) return true;
  return search.failed();
}

// ASCII letters alone: the extension is Explorer's own.
bool endsInZip(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view extension = name.substr(name.size() - 4);
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return extension[0] == '.' && lower(extension[1]) == 'z' && lower(extension[2]) == 'i' &&
         lower(extension[3]) == 'p';
}

}  // namespace

bool isMarker(const char* directory, const LocalFindData& entry) {
  return !entry.isDirectory && isDataFolder(directory) && isMarkerName(entry.name);
}

bool isWorkingLibraryFile(const char* directory, const LocalFindData& entry) {
  return isMarker(directory, entry) ||
         (!entry.isDirectory && isDataFolder(directory) && isRecordName(entry.name));
}

bool markerExists(const char* folder) {
  NarrowPath path;
  appendOrRefuse(path, {folder, layout::separator.c_str(), layout::markerName.c_str()});
  LocalSearch search;
  if (!search.start(path.c_str())) return false;
  for (const LocalFindData& entry : search)
    if (isMarker(folder, entry)) return true;
  return false;
}

void refuseTheReadersFolder() {
  // A reader that cannot be told away (held open, unreadable, a folder that
  // cannot be listed) may be there.
  if (localFileExists(layout::readerProgram.c_str()) != Presence::absent)
    reportError(boxes::readerPresent);
}

void refuseWithoutDownloader() {
  // A download program that cannot be read cannot be started either.
  if (localFileExists(layout::downloaderProgram.c_str()) != Presence::there) reportCannotActivate();
}

bool insideAZip(const char* folder) {
  const std::string_view path(folder);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (endsInZip(name)) return true;
    start = end + 1;
  }
  return false;
}

void reportCannotActivate() {
  const std::string here = localServices().currentDirectory();
  // The folder is shown whole or not at all.
  PathBuffer<char> folder;
  if (!folder.assign(here.c_str())) reportPathTooLong({here.c_str()});
  reportError(insideAZip(folder.c_str()) ? boxes::cannotActivateInZip : boxes::cannotActivate,
              wrappedPath(folder.c_str(), boxWidth));
}

bool refuseAForeignLibraryFindingOurOwn() {
  // A link stands for a folder made elsewhere, by someone else: the run
  // would send what it leads to and delete it. One the system cannot tell
  // may be such a link.
  LocalServices& local = localServices();
  const auto mayLeadElsewhere = [&local](const char* folder) {
    const LocalEntry entry = local.entryOf(folder);
    return entry == LocalEntry::link || entry == LocalEntry::unknown;
  };
  if (mayLeadElsewhere(configurationFolder) || mayLeadElsewhere(dataFolder))
    reportError(boxes::foreignLibrary);
  // Folders that hold nothing are no one's library: they are taken as they are.
  if (!holdsAnything(configurationFolder) && !holdsAnything(dataFolder)) return false;
  if (!markerExists(dataFolder)) reportError(boxes::foreignLibrary);
  return true;
}

void MarkerLock::take() {
  LocalHandle handle = invalidLocalHandle;
  switch (localServices().lockFile(markerPath, handle)) {
    case Locking::locked:
      lock.emplace(handle);
      return;
    case Locking::held:
      reportError(boxes::alreadyRunning);
    case Locking::failed:
      reportError(boxes::cannotWritePc);
  }
}

Deletion MarkerLock::remove() {
  return localServices().deleteLockedFile(markerPath, lock->release());
}

// A failure here is passed over: the program is open already, and a box
// would end the run with nothing waiting for it, the very case the name is
// kept for. Without it the lock still covers the program while the run lasts.
void MarkerLock::nameDownloader(LocalHandle process) {
  LocalServices& local = localServices();
  ProcessIdentity identity{};
  if (!local.identifyProcess(process, identity)) return;
  const std::string text = identityText(identity);
  local.rewriteLockedFile(lock->get(), text.data(), static_cast<std::uint32_t>(text.size()));
}

// A marker that names no program whole (empty, as a run leaves it that broke
// off before its program started, or garbled, or unreadable) names none that
// could be told running: it must not keep the user out for good.
void MarkerLock::refuseWhileItsDownloaderRuns() {
  char text[identityCapacity + 1];
  std::uint32_t length = 0;
  ProcessIdentity identity{};
  if (localServices().readLockedFile(lock->get(), text, sizeof text, length) &&
      readIdentity(text, length, identity) && localServices().processRuns(identity))
    reportError(boxes::downloaderStillOpen);
}

}  // namespace zm
