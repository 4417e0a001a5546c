#pragma once

// The local working library before the device is reached: the checks of the
// folder the tool starts in, the marker that tells the library for this
// tool's own, and the marker's lock. Reaches the desktop through
// LocalServices alone.

#include <optional>

#include "platform/LocalServices.h"
#include "transfer/handles.h"

namespace zm {

// True for the marker among the entries of the local directory `directory`:
// a file of its name in the data folder.
bool isMarker(const char* directory, const LocalFindData& entry);
// True for the marker or the record among the entries of the local data
// directory `directory`: a module whose data lies in the data folder itself
// never takes them to the device, and the cleanup keeps them to the last.
bool isWorkingLibraryFile(const char* directory, const LocalFindData& entry);
// True when the local data folder `folder` holds the marker. Looked for by
// listing, never by opening: a running copy holds it open without sharing.
bool markerExists(const char* folder);

// A box, nothing made or connected, when the folder the tool starts in is
// the reader's own.
void refuseTheReadersFolder();
// Without the download program a run could only end in its box: it ends
// there before anything is made or connected.
void refuseWithoutDownloader();
// The box of a download program that is missing or would not start, naming
// the folder the tool looked in; started from inside a zip, it says to
// extract the zip first.
[[noreturn]] void reportCannotActivate();
// True when a name in `folder` ends in ".zip", in any letter case: Explorer
// runs a program started from inside a zip alone, out of a temporary folder
// named after the archive ("...\Temp1_name.zip").
bool insideAZip(const char* folder);
// Refuses folders that hold a library of someone else's: the cleanup of a
// complete run would delete it. True when what they hold is a working
// library of this tool's own, left behind.
bool refuseAForeignLibraryFindingOurOwn();

// The marker, locked for as long as this run uses the working library: a
// second copy in the same folder cannot take it. It is empty, or it names
// the download program that the run which made it started last.
class MarkerLock {
 public:
  bool held() const { return lock.has_value() && lock->valid(); }

  // Opens the marker, made when missing, and locks it; a box when it cannot.
  void take();

  // Deletes the marker, taken before, and lets go of it.
  Deletion remove();

  // Names in the marker, taken before, the download program `process` that
  // this run has just started: a run that breaks off while it stays open
  // leaves the working library to it.
  void nameDownloader(LocalHandle process);
  // A box, nothing made, changed or connected, when the marker, taken
  // before, names a download program that still runs: it may change the
  // working library yet, and a run's cleanup would delete it under it.
  void refuseWhileItsDownloaderRuns();

 private:
  std::optional<HeldLocalFile> lock;
};

}  // namespace zm
