#include "transfer/text.h"

#include <cctype>
#include <cstring>
#include <string>

#include "platform/Utf.h"

namespace zm {

char* narrowBuffer = nullptr;
DeviceChar* wideBuffer = nullptr;

namespace {

int upper(char byte) { return std::toupper(static_cast<unsigned char>(byte)); }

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
  std::char_traits<DeviceChar>::copy(wideBuffer, wide.c_str(), wide.size() + 1);
  return wideBuffer;
}

bool convertsFaithfully(const DeviceChar* wide) {
  std::string narrow;
  std::u16string back;
  return toCodePage(wide, narrow) && fromCodePage(narrow, back) && back == wide;
}

bool convertsFaithfully(const char* narrow) {
  std::u16string wide;
  std::string back;
  return fromCodePage(narrow, wide) && toCodePage(wide, back) && back == narrow;
}

bool appendNarrow(NarrowPath& path, const DeviceChar* wide) {
  std::string narrow;
  toCodePage(wide, narrow);
  return path.append(narrow.c_str(), narrow.size());
}

char16_t foldCase(char16_t c) {
  const bool even = c % 2 == 0;
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  // Latin Extended-A pairs each capital with the small letter after it, but
  // for the run from 0x139 to 0x148 and from 0x179 to 0x17E, where the
  // capital comes on the odd place.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177) || c == 0x490 || c == 0x491)
    return even ? c : c - 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return even ? c - 1 : c;
  if (c == 0x131) return u'I';
  if (c == 0x17F) return u'S';
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if ((c >= 0x3B1 && c <= 0x3C1) || (c >= 0x3C3 && c <= 0x3CB)) return c - 0x20;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

bool equalNoCase(const DeviceChar* a, const DeviceChar* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (foldCase(*a) != foldCase(*b)) return false;
  return *a == *b;
}

}  // namespace zm
