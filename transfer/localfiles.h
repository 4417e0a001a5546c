#pragma once

// Tests of local files and paths that the checks, the cleanup and the
// sending share. Reach the desktop through LocalServices alone.

#include "platform/LocalServices.h"

namespace zm {

// Whether the local file `path` is there: `there` when it opens for reading,
// `unknown` when a file of its name is listed but does not open, or its
// folder cannot be listed.
Presence localFileExists(const char* path);

// True when the local path `path` ("\\" or "/" between its names) is a link,
// or reaches it through one, or the system cannot tell that it does not:
// what lies there may be anywhere, outside the working library too.
bool passesThroughLink(const char* path);

// True for the directory entries "." and "..".
bool isDotEntry(const char* name);

}  // namespace zm
