// The library search of Windows narrowed to the system directory, with what
// systems without SetDefaultDllDirectories offer. Windows calls only.
#include "platform/win32/LibrarySearch.h"

#include <windows.h>

namespace zm {

// Looked up rather than imported: older systems lack it, and an import the
// loader cannot resolve would keep the program from starting at all.
DefaultDirectoriesCall systemDefaultDirectories() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  const FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
  // Through void(*)(), the one function type a cast to any other is meant from.
  return reinterpret_cast<DefaultDirectoriesCall>(reinterpret_cast<void (*)()>(found));
}

void restrictLibrarySearch(const LibrarySearchCalls& calls) {
  if (calls.setDefaultDirectories != nullptr &&
      calls.setDefaultDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
    return;
  // An empty directory, not none: none would put the current one back.
  calls.setDllDirectory("");
}

unsigned long systemLibraryLoadFlags(DefaultDirectoriesCall defaultDirectories) {
  if (defaultDirectories != nullptr)
    return LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
  return LOAD_WITH_ALTERED_SEARCH_PATH;
}

}  // namespace zm
