// The desktop's code page on POSIX: the C runtime's locale.
#include <climits>
#include <cwchar>

#include "platform/Utf.h"

namespace zm {

namespace {

constexpr char replacement = '?';
constexpr char32_t unpaired = 0xFFFFFFFF;

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Reads one code point from UTF-16 at `at`, advancing it; an unpaired
// surrogate yields `unpaired`.
char32_t nextCodePoint(const std::u16string& text, std::size_t& at) {
  const char32_t unit = text[at++];
  if (isHighSurrogate(unit) && at < text.size() && isLowSurrogate(text[at])) {
    const char32_t low = text[at++];
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  if (isHighSurrogate(unit) || isLowSurrogate(unit)) return unpaired;
  return unit;
}

}  // namespace

bool toCodePage(const std::u16string& wide, std::string& narrow) {
  narrow.clear();
  bool faithful = true;
  std::mbstate_t state{};
  char character[MB_LEN_MAX];
  for (std::size_t at = 0; at < wide.size();) {
    const char32_t codePoint = nextCodePoint(wide, at);
    std::size_t written = static_cast<std::size_t>(-1);
    if (codePoint <= static_cast<char32_t>(WCHAR_MAX) && codePoint != unpaired)
      written = std::wcrtomb(character, static_cast<wchar_t>(codePoint), &state);
    if (written == static_cast<std::size_t>(-1)) {
      state = std::mbstate_t{};
      narrow += replacement;
      faithful = false;
    } else {
      narrow.append(character, written);
    }
  }
  return faithful;
}

bool fromCodePage(const std::string& narrow, std::u16string& wide) {
  wide.clear();
  bool faithful = true;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < narrow.size();) {
    wchar_t character = 0;
    const std::size_t used =
        std::mbrtowc(&character, narrow.data() + at, narrow.size() - at, &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      // An invalid or unfinished sequence: one replacement per byte passed over.
      state = std::mbstate_t{};
      wide += replacement;
      faithful = false;
      ++at;
      continue;
    }
    // A null character inside the text is one byte, as mbrtowc reports it as 0.
    at += used == 0 ? 1 : used;
    const char32_t codePoint = static_cast<char32_t>(character);
    if (codePoint > 0x10FFFF) {
      wide += replacement;
      faithful = false;
    } else if (codePoint > 0xFFFF) {
      const char32_t offset = codePoint - 0x10000;
      wide += static_cast<char16_t>(0xD800 + (offset >> 10));
      wide += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
    } else {
      wide += static_cast<char16_t>(codePoint);
    }
  }
  return faithful;
}

// A name on a POSIX desktop is the bytes of its file, which its desktop
// writes in UTF-8 whatever the C runtime's locale: the toolkit shows them as
// they are, where a conversion from the C locale would make each letter
// beyond ASCII a "?".
std::string toolkitText(const std::string& narrow) { return narrow; }

}  // namespace zm
