// The desktop's code page on Windows: the ANSI code page, which the narrow
// ("A") file calls use whatever the C runtime's locale says.
#include <windows.h>

#include <climits>

#include "platform/Utf.h"
#include "platform/win32/CodePage.h"

namespace zm {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16, as wchar_t is here");

namespace {

constexpr char replacement = '?';

LPCWSTR unitsOf(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.data()); }

// Converts `count` bytes at `bytes` as one piece; false when they hold an
// invalid or unfinished sequence.
bool appendWide(UINT codePage, const char* bytes, int count, std::u16string& wide) {
  const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
  if (units <= 0) return false;
  const std::size_t start = wide.size();
  wide.resize(start + static_cast<std::size_t>(units));
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count,
                      reinterpret_cast<LPWSTR>(&wide[start]), units);
  return true;
}

}  // namespace

// Narrow names are in the code page of the narrow file calls, the ANSI one,
// whatever the thread's or the C runtime's locale.
bool toCodePage(const std::u16string& wide, std::string& narrow) {
  return toCodePageOf(GetACP(), wide, narrow);
}

bool fromCodePage(const std::string& narrow, std::u16string& wide) {
  return fromCodePageOf(GetACP(), narrow, wide);
}

std::string toolkitText(const std::string& narrow) { return toolkitTextOf(GetACP(), narrow); }

std::string toolkitTextOf(unsigned codePage, const std::string& narrow) {
  // Every byte becomes a character or "?", so the UTF-16 text is whole and
  // converts to UTF-8 as it stands.
  std::u16string wide;
  fromCodePageOf(codePage, narrow, wide);
  std::string utf8;
  utf16ToUtf8(wide, utf8);
  return utf8;
}

bool toCodePageOf(unsigned codePage, const std::u16string& wide, std::string& narrow,
                  NarrowingCall narrowing) {
  narrow.clear();
  if (wide.empty()) return true;
  if (wide.size() > INT_MAX / 4) {
    narrow.assign(wide.size(), replacement);
    return false;
  }
  const int units = static_cast<int>(wide.size());
  // Where the ANSI code page is UTF-8 these flags are refused; the round trip
  // that callers make tells an unpaired surrogate there.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* const defaultChar = utf8 ? nullptr : "?";
  BOOL usedDefault = FALSE;
  BOOL* const used = utf8 ? nullptr : &usedDefault;
  const int bytes = narrowing(codePage, flags, unitsOf(wide), units, nullptr, 0, defaultChar, used);
  if (bytes <= 0) {
    narrow.assign(wide.size(), replacement);
    return false;
  }
  narrow.resize(static_cast<std::size_t>(bytes));
  narrowing(codePage, flags, unitsOf(wide), units, &narrow[0], bytes, defaultChar, used);
  return usedDefault == FALSE;
}

bool fromCodePageOf(unsigned codePage, const std::string& narrow, std::u16string& wide) {
  wide.clear();
  if (narrow.size() > INT_MAX) {
    wide.assign(narrow.size(), replacement);
    return false;
  }
  if (narrow.empty() || appendWide(codePage, narrow.data(), static_cast<int>(narrow.size()), wide))
    return true;
  // Somewhere a sequence is invalid: character by character, a lead byte
  // with its trail byte, and a replacement for each byte that is no character.
  wide.clear();
  for (std::size_t at = 0; at < narrow.size();) {
    const bool lead =
        IsDBCSLeadByteEx(codePage, static_cast<BYTE>(narrow[at])) && at + 1 < narrow.size();
    const int length = lead ? 2 : 1;
    if (appendWide(codePage, narrow.data() + at, length, wide)) {
      at += static_cast<std::size_t>(length);
    } else {
      wide += replacement;
      ++at;
    }
  }
  return false;
}

}  // namespace zm
