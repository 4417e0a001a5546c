// The conversions of platform/Utf.h in a code page given by its number. The
// program converts in the system's ANSI code page, which the tests cannot
// set for one process: through these they meet the others a system may have.
#pragma once

#include <windows.h>

#include <string>

namespace zm {

// WideCharToMultiByte, or a stand-in of the tests' that refuses what Windows
// refuses and wine lets pass: flags and a default character for UTF-8.
using NarrowingCall = decltype(&WideCharToMultiByte);

bool toCodePageOf(unsigned codePage, const std::u16string& wide, std::string& narrow,
                  NarrowingCall narrowing = &WideCharToMultiByte);
bool fromCodePageOf(unsigned codePage, const std::string& narrow, std::u16string& wide);
std::string toolkitTextOf(unsigned codePage, const std::string& narrow);

}  // namespace zm
