// A library that the tests' rapi.dll loads by bare name when it connects, as
// a real remote API library loads its own helpers: where the search finds it
// tells whether the program's folder was searched.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
