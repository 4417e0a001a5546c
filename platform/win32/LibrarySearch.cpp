#include "platform/win32/LibrarySearch.h"

#include <windows.h>

namespace zm {

namespace {

using SetDefaultDirectoriesCall = BOOL(WINAPI*)(DWORD directoryFlags);

// Looked up rather than imported: older systems lack it, and an import the
// loader cannot resolve would keep the program from starting at all.
SetDefaultDirectoriesCall setDefaultDirectories() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return nullptr;
  const FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
  // Through void(*)(), the one function type a cast to any other is meant from.
  return reinterpret_cast<SetDefaultDirectoriesCall>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

void restrictLibrarySearch() {
  const SetDefaultDirectoriesCall call = setDefaultDirectories();
  if (call != nullptr && call(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  SetDllDirectoryA("");
}

unsigned long systemLibraryLoadFlags() {
  if (setDefaultDirectories() != nullptr)
    return LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
  return LOAD_WITH_ALTERED_SEARCH_PATH;
}

}  // namespace zm
