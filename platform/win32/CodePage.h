#pragma once

// The conversions of platform/Utf.h in a code page given by its number. The
// program converts in the system's ANSI code page, which the tests cannot
// set for one process: through these they meet the others a system may have.
#include <string>

namespace zm {

bool toCodePageOf(unsigned codePage, const std::u16string& wide, std::string& narrow);
bool fromCodePageOf(unsigned codePage, const std::string& narrow, std::u16string& wide);

}  // namespace zm
