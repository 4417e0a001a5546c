#pragma once

// <windows.h> for code that also sees the local services: the Windows API
// declares a function LocalHandle, the name of the services' handle type, so
// that function is declared under another name here.
#define LocalHandle win32LocalHandle
#include <windows.h>
#undef LocalHandle
