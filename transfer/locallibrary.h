#pragma once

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

// Deletes the local directory `dir` and everything below it. True when all
// of it is gone; a failing step stops the walk and leaves the rest in place.
bool deleteLocalTree(const char* dir, const RefuseTooLong& refuse);

// True when a data directory from readDataPath names a folder below the
// library root: not empty, no leading separator, no ".." component, no drive
// or stream (":"), and not the configuration folder or a folder in it.
bool liesBelowLibraryRoot(const char* dataDirectory);

}  // namespace zm
