// Where Windows may look for the libraries the program loads: the system
// directory alone. Windows only.
#pragma once

#include <windows.h>

namespace zm {

// SetDefaultDllDirectories, which systems before Windows 8 without its
// update lack.
using DefaultDirectoriesCall = BOOL(WINAPI*)(DWORD directoryFlags);

// The system's SetDefaultDllDirectories; null where it has none.
DefaultDirectoriesCall systemDefaultDirectories();

// The calls that set the search, the system's unless the tests give others:
// wine has SetDefaultDllDirectories, and keeps the current directory in the
// search whatever SetDllDirectoryA is told.
struct LibrarySearchCalls {
  DefaultDirectoriesCall setDefaultDirectories = systemDefaultDirectories();
  decltype(&SetDllDirectoryA) setDllDirectory = &SetDllDirectoryA;
};

// Narrows the search for every library loaded later by bare name to the
// system directory. Where the system lacks SetDefaultDllDirectories, or it
// fails, it takes the current directory out of the search instead.
void restrictLibrarySearch(const LibrarySearchCalls& calls = LibrarySearchCalls());

// The LoadLibraryExA flags for a library given by its full path in the
// system directory, on a system whose SetDefaultDllDirectories is
// `defaultDirectories`: its own dependencies are looked for in its folder
// first, and in the system directory only where the system has these flags.
unsigned long systemLibraryLoadFlags(
    DefaultDirectoriesCall defaultDirectories = systemDefaultDirectories());

}  // namespace zm
