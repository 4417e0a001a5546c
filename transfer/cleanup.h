#pragma once

// The cleanup of the local working library: patient deletions, the walk that
// deletes a tree, and what a run deletes at its start and at its end.
// Reaches the desktop through LocalServices alone.

#include <cstdint>
#include <functional>

#include "transfer/PathBuffer.h"
#include "transfer/workinglibrary.h"

namespace zm {

// Handed a directory and a name in it whose joined path would not fit a path
// buffer. The install procedure's ends the run with a box; where it returns,
// the walk stops there as at any other failure.
using RefuseTooLong = std::function<void(const char* directory, const char* name)>;

// What a cleanup carries from one deletion to the next. A file or folder that
// another program holds open is tried again after a pause, as long as the
// cleanup has patience left: the time it waits in all, however many are held.
struct Cleanup {
  static constexpr std::uint32_t patience = 2000;  // milliseconds
  static constexpr std::uint32_t retryPause = 50;  // milliseconds

  std::uint32_t waited = 0;
  // True while the top directory of a tree keeps the working library's own
  // files (its marker and its record), and so stays itself.
  bool keepsOwnFiles = false;
  // After a failure: the path that could not be deleted.
  NarrowPath stuck;
};

// What deletePatiently deletes: a file or a link (the link itself), or an
// empty folder.
enum class Deleted { file, emptyFolder };

// Deletes one file or empty folder, trying again while another program holds
// it and `cleanup` has patience left. True when it is gone; otherwise
// `cleanup.stuck` names it.
bool deletePatiently(const char* path, Deleted what, Cleanup& cleanup);

// Deletes the local directory `dir` and everything below it, but for
// the files `cleanup.keepsOwnFiles` keeps, through deletePatiently. A link is deleted itself, never
// what it points at, whether it stands for `dir` or in it. True when all of it is gone; a
// failing step stops the walk, leaves the rest in place and names in
// `cleanup.stuck` what it could not delete.
bool deleteLocalTree(const char* dir, const RefuseTooLong& refuse, Cleanup& cleanup);

// What the cleanup of a complete run left, once every module was sent, is
// no download: what is left of a module's data would pass for one, and the
// files it lacks be deleted from the device as stale. All of it goes but
// the working library's own files, and the run starts afresh.
void clearWhatIsLeftBehind(Cleanup& cleanup);

// Deletes the working library once its record says every module was sent
// (writeSentRecord). Any part of it left in place ends the run with a box:
// the next start would take it for part of its own.
void deleteWorkingLibrary(MarkerLock& marker);

}  // namespace zm
