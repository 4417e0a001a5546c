#pragma once

#include <cstdint>
#include <functional>

#include "transfer/PathBuffer.h"

namespace zm {

// True when the local file `path` can be opened for reading.
bool localFileExists(const char* path);

// The data directory that the configuration file `name` of the local mods.d
// names in its DataPath entry: the folder between the value's first
// character and its last separator, with "\\" as separator. A missing file,
// a missing entry and a directory too long for `dir` end the run.
void readDataPath(const char16_t* name, NarrowPath& dir);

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

// True when a data directory from readDataPath names a folder below the
// library root: not empty, no leading separator, no ".." component, no drive
// or stream (":"), and not the configuration folder or a folder in it.
bool liesBelowLibraryRoot(const char* dataDirectory);

}  // namespace zm
