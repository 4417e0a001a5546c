// Text conversions: UTF-8 and UTF-16 between each other, and to and from the
// desktop's code page, whose half is per platform.
#pragma once

#include <string>

namespace zm {

// Strict conversions between UTF-8 and UTF-16: false for text that is not
// valid in its encoding (overlong forms, unpaired surrogates and the like).
bool utf8ToUtf16(const std::string& in, std::u16string& out);
bool utf16ToUtf8(const std::u16string& in, std::string& out);

// The narrow form of UTF-16 text in the desktop's code page: on Windows the
// ANSI code page that the narrow file calls use, elsewhere the C runtime's
// locale. A character the code page cannot hold exactly becomes "?", never a
// look-alike ("e" for "é"); false when one did.
bool toCodePage(const std::u16string& wide, std::string& narrow);
// The UTF-16 form of narrow text in the same code page: each byte of an
// invalid or unfinished sequence becomes "?"; false when one did.
bool fromCodePage(const std::string& narrow, std::u16string& wide);

// Narrow text of the desktop's code page as the toolkit reads every text it
// draws: UTF-8. A character the code page could not hold is "?" already.
std::string toolkitText(const std::string& narrow);

}  // namespace zm
