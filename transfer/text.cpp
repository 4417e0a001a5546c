#include "transfer/text.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace zm {

char* narrowBuffer = nullptr;
DeviceChar* wideBuffer = nullptr;

namespace {

int upper(char byte) { return std::toupper(static_cast<unsigned char>(byte)); }

constexpr char replacement = '?';

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Reads one code point from UTF-16, advancing `text`; an unpaired surrogate
// yields 0xFFFFFFFF.
char32_t nextCodePoint(const DeviceChar*& text) {
  char32_t unit = *text++;
  if (isHighSurrogate(unit) && isLowSurrogate(*text)) {
    char32_t low = *text++;
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  if (isHighSurrogate(unit) || isLowSurrogate(unit)) return 0xFFFFFFFF;
  return unit;
}

// Writes the narrow form of one code point (at most MB_CUR_MAX bytes) and
// gives its length; a character with no narrow form becomes the replacement.
std::size_t encodeNarrow(char32_t codePoint, std::mbstate_t& state, char* out) {
  std::size_t written = static_cast<std::size_t>(-1);
  if (codePoint <= static_cast<char32_t>(WCHAR_MAX) && codePoint != 0xFFFFFFFF)
    written = std::wcrtomb(out, static_cast<wchar_t>(codePoint), &state);
  if (written != static_cast<std::size_t>(-1)) return written;
  state = std::mbstate_t{};
  *out = replacement;
  return 1;
}

// Room for the longest narrow form of `units` wide characters in the current
// locale, so nothing is ever cut.
std::size_t narrowRoom(std::size_t units) { return units * MB_CUR_MAX + 1; }

// Writes the terminated narrow form of `wide` into `out`, which has narrowRoom.
void narrowInto(const DeviceChar* wide, char* out) {
  std::mbstate_t state{};
  for (const DeviceChar* in = wide; *in != 0;) out += encodeNarrow(nextCodePoint(in), state, out);
  *out = 0;
}

// Writes the terminated wide form of `bytes` narrow bytes into `out`, which
// has room for one unit per byte and the terminator.
void wideInto(const char* narrow, std::size_t bytes, DeviceChar* out) {
  std::mbstate_t state{};
  const char* in = narrow;
  const char* const end = narrow + bytes;
  while (in < end) {
    wchar_t character = 0;
    const std::size_t used =
        std::mbrtowc(&character, in, static_cast<std::size_t>(end - in), &state);
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      // An invalid or unfinished sequence: one replacement per byte passed over.
      state = std::mbstate_t{};
      *out++ = replacement;
      ++in;
      continue;
    }
    in += used;
    const char32_t codePoint = static_cast<char32_t>(character);
    if (codePoint > 0xFFFF && used >= 2) {
      // A pair of units from a sequence of at least two bytes keeps within
      // the one unit per byte that the buffer holds.
      const char32_t offset = codePoint - 0x10000;
      *out++ = static_cast<DeviceChar>(0xD800 + (offset >> 10));
      *out++ = static_cast<DeviceChar>(0xDC00 + (offset & 0x3FF));
    } else {
      *out++ = codePoint > 0xFFFF ? replacement : static_cast<DeviceChar>(codePoint);
    }
  }
  *out = 0;
}

}  // namespace

const char* findNoCase(const char* haystack, const char* needle) {
  if (*needle == 0) return haystack;
  const int first = upper(*needle);
  for (const char* start = haystack; *start != 0; ++start) {
    if (upper(*start) != first) continue;
    const char* h = start;
    const char* n = needle;
    while (*h != 0 && *n != 0 && upper(*h) == upper(*n)) {
      ++h;
      ++n;
    }
    if (*n == 0) return start;
  }
  return nullptr;
}

char* toNarrow(const DeviceChar* wide) {
  delete[] narrowBuffer;
  narrowBuffer = new char[narrowRoom(std::char_traits<DeviceChar>::length(wide))];
  narrowInto(wide, narrowBuffer);
  return narrowBuffer;
}

bool convertsFaithfully(const DeviceChar* wide) {
  const std::size_t units = std::char_traits<DeviceChar>::length(wide);
  std::vector<char> narrow(narrowRoom(units));
  narrowInto(wide, narrow.data());
  const std::size_t bytes = std::char_traits<char>::length(narrow.data());
  std::vector<DeviceChar> back(bytes + 1);
  wideInto(narrow.data(), bytes, back.data());
  return std::u16string(back.data()) == wide;
}

bool convertsFaithfully(const char* narrow) {
  const std::size_t bytes = std::char_traits<char>::length(narrow);
  std::vector<DeviceChar> wide(bytes + 1);
  wideInto(narrow, bytes, wide.data());
  std::vector<char> back(narrowRoom(std::char_traits<DeviceChar>::length(wide.data())));
  narrowInto(wide.data(), back.data());
  return std::strcmp(back.data(), narrow) == 0;
}

bool appendNarrow(NarrowPath& path, const DeviceChar* wide) {
  NarrowPath converted;
  std::mbstate_t state{};
  char character[MB_LEN_MAX];
  for (const DeviceChar* in = wide; *in != 0;) {
    const std::size_t length = encodeNarrow(nextCodePoint(in), state, character);
    if (!converted.append(character, length)) return false;
  }
  return path.append(converted.c_str(), converted.length());
}

DeviceChar* toWide(const char* narrow) {
  delete[] wideBuffer;
  const std::size_t bytes = std::char_traits<char>::length(narrow);
  wideBuffer = new DeviceChar[bytes + 1];
  wideInto(narrow, bytes, wideBuffer);
  return wideBuffer;
}

}  // namespace zm
