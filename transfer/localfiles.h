#pragma once

// Tests of local files and paths that the checks, the cleanup and the
// sending share. Reach the desktop through LocalServices alone.

namespace zm {

// True when the local file `path` can be opened for reading.
bool localFileExists(const char* path);

// True when the local path `path` ("\\" or "/" between its names) is a link,
// or reaches it through one: what lies there may be anywhere, outside the
// working library too.
bool passesThroughLink(const char* path);

// True for either separator of a local path, "\\" or "/".
bool isSeparator(char c);

// True for the directory entries "." and "..".
bool isDotEntry(const char* name);

}  // namespace zm
