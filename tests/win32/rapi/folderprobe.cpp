// A library that the tests' rapi.dll loads by bare name when it connects, as
// a real remote API library loads its own helpers: where the search finds it
// tells whether the program's folder was searched. A variant of rapi.dll
// imports it, as a library that depends on another.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) int folderProbe() { return 1; }
