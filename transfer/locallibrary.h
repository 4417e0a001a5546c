#pragma once

#include <functional>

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
