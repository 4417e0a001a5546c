#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "transfer/PathBuffer.h"

namespace zm {

// True when the local file `path` can be opened for reading.
bool localFileExists(const char* path);

// The data directory that the configuration file `name` of the local mods.d
// names in its DataPath entry: the folder between the value's first
// character and its last separator, with "\\" as separator. A missing file,
// a missing entry and a directory too long for `dir` end the run.
void readDataPath(const char16_t* name, NarrowPath& dir);

// What a configuration file's DataPath entry said when it was read, kept for
// later: the boxes it calls for come only where it is used.
struct DataPathEntry {
  enum class Read {
    found,
    unopened,  // the file could not be opened
    unread,    // a read of it failed: like a missing entry, no text is taken
    missing,   // it has no DataPath entry
  };
  Read read = Read::unopened;
  // Found: the directory as the entry writes it, before readDataPath turns
  // its separators into "\\"; it may be too long for a path buffer.
  std::string directory;
};

// The entry of the configuration file `name` of the local mods.d, read
// without a box. readDataPath's boxes are those of dataDirectoryOf.
DataPathEntry readDataPathEntry(const char16_t* name);

// True for the directory entries "." and "..".
bool isDotEntry(const char* name);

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
  // A file in the top directory of a tree that stays, with that directory.
  const char* kept = nullptr;
  // After a failure: the path that could not be deleted.
  NarrowPath stuck;
};

// Deletes one file or empty folder, trying again while another program holds
// it and `cleanup` has patience left. True when it is gone; otherwise
// `cleanup.stuck` names it.
bool deletePatiently(const char* path, bool isDirectory, Cleanup& cleanup);

// Deletes the local directory `dir` and everything below it, but for
// `cleanup.kept`, through deletePatiently. True when all of it is gone; a
// failing step stops the walk, leaves the rest in place and names in
// `cleanup.stuck` what it could not delete.
bool deleteLocalTree(const char* dir, const RefuseTooLong& refuse, Cleanup& cleanup);

// Why a data directory from readDataPath may be neither sent nor cleared.
enum class DataRefusal {
  none,                 // a folder below the library root
  libraryRoot,          // empty: the root itself, with every library's files
  fromTheTop,           // a leading separator: the top of the device or drive
  driveOrStream,        // a ":"
  leavesTheLibrary,     // a ".." component
  configurationFolder,  // the library's index, or a folder in it
};

// The check of a data directory from readDataPath.
DataRefusal refusalOf(const char* dataDirectory);
inline bool liesBelowLibraryRoot(const char* dataDirectory) {
  return refusalOf(dataDirectory) == DataRefusal::none;
}

// A module's data directory, read and checked in one: sending and clearing
// reach the folder only through folder(), which has none to give when the
// directory is refused.
class DataDirectory {
 public:
  // The folder below the library root, with "\\" as separator; null when refused.
  const NarrowPath* folder() const;
  DataRefusal refusal() const { return refused; }

 private:
  friend DataDirectory dataDirectoryOf(const DataPathEntry& entry);
  NarrowPath text;
  DataRefusal refused = DataRefusal::none;
};

// The data directory of the configuration file `name` of the local mods.d:
// readDataPath's folder, with the reason it is refused, if it is. Ends the
// run where readDataPath does.
DataDirectory readDataDirectory(const char16_t* name);
// The data directory of an entry read before, with the boxes readDataPath
// shows for it.
DataDirectory dataDirectoryOf(const DataPathEntry& entry);

}  // namespace zm
