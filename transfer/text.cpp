// The case-blind search and the conversions, with their shared buffers.

#include "transfer/text.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/Utf.h"

namespace zm {

// Both arrays belong to the converters below, which free the old one on each call; a caller copies
// a text it needs beyond that and never frees it.
char* narrowBuffer = nullptr;
DeviceChar* wideBuffer = nullptr;

namespace {

// toupper takes only unsigned char values or EOF, so a byte above 0x7F must not arrive as a
// negative char.
int upper(char byte) { return std::toupper(static_cast<unsigned char>(byte)); }

}  // namespace

const char* findNoCase(const char* haystack, const char* needle) {
  // Without this, an empty needle would find nothing, since the loop stops before the terminator.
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
    // The needle ran out first, so it matched whole: "ab" in "xaAb" fails at index 1 and matches
    // at 2.
    if (*n == 0) return start;
  }
  return nullptr;
}

char* toNarrow(const DeviceChar* wide) {
  std::string narrow;
  toCodePage(wide, narrow);
  delete[] narrowBuffer;
  narrowBuffer = new char[narrow.size() + 1];
  std::memcpy(narrowBuffer, narrow.c_str(), narrow.size() + 1);
  return narrowBuffer;
}

DeviceChar* toWide(const char* narrow) {
  std::u16string wide;
  fromCodePage(narrow, wide);
  delete[] wideBuffer;
  wideBuffer = new DeviceChar[wide.size() + 1];
  // Counts characters, not bytes, terminator included.
  std::char_traits<DeviceChar>::copy(wideBuffer, wide.c_str(), wide.size() + 1);
  return wideBuffer;
}

bool convertsFaithfully(const DeviceChar* wide) {
  std::string narrow;
  std::u16string back;
  // The comparison also catches a text that converts both ways but comes back different.
  return toCodePage(wide, narrow) && fromCodePage(narrow, back) && back == wide;
}

bool convertsFaithfully(const char* narrow) {
  std::u16string wide;
  std::string back;
  return fromCodePage(narrow, wide) && toCodePage(wide, back) && back == narrow;
}

bool appendNarrow(NarrowPath& path, const DeviceChar* wide) {
  std::string narrow;
  // The result is ignored, so false from this function only means that the path lacked room.
  toCodePage(wide, narrow);
  return path.append(narrow.c_str(), narrow.size());
}

}  // namespace zm
