#pragma once

namespace zm {

// Narrows the search for every library loaded later by bare name to the
// system directory. Where the system lacks SetDefaultDllDirectories (before
// Windows 8 without its update), it takes the current directory out of the
// search instead.
void restrictLibrarySearch();

// The LoadLibraryExA flags for a library given by its full path in the
// system directory: its own dependencies are looked for in its folder and the
// system directory only where the system has these flags.
unsigned long systemLibraryLoadFlags();

}  // namespace zm
