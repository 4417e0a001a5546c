#pragma once

// True for the directory entries "." and "..".
bool isDotEntry(const char* name);

// Deletes the local directory `dir` and everything below it. True when all
// of it is gone; a failing step stops the walk and leaves the rest in place.
bool deleteLocalTree(const char* dir);

// True when a data directory from readDataPath names a folder below the
// library root: not empty, no leading separator, no ".." component, and no
// drive or stream (":").
bool liesBelowLibraryRoot(const char* dataDirectory);
