#pragma once

#include <string>

namespace zm {

// Strict conversions between UTF-8 and UTF-16: false for text that is not
// valid in its encoding (overlong forms, unpaired surrogates and the like).
bool utf8ToUtf16(const std::string& in, std::u16string& out);
bool utf16ToUtf8(const std::u16string& in, std::string& out);

}  // namespace zm
