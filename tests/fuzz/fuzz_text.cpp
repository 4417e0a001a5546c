// findNoCase and the two converters on any text, in the C locale and in a
// UTF-8 one: findNoCase finds what a plain search finds, each converter gives
// a terminated result within its buffer, and text each form can hold comes
// back from the round trip unchanged, as convertsFaithfully tells.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Utf.h"
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/text.h"

using namespace zm;

namespace {

// toupper is undefined for a negative value other than EOF, so bytes from 0x80 up go through
// unsigned char.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The result points into start, which has to be the haystack's own text, so the caller can compare
// addresses and not just matches. An empty needle matches at the start.
const char* plainSearch(const std::string& haystack, const std::string& needle, const char* start) {
  if (needle.empty()) return start;
  for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
    std::size_t i = 0;
    while (i < needle.size() && upper(haystack[at + i]) == upper(needle[i])) ++i;
    if (i == needle.size()) return start + at;
  }
  return nullptr;
}

void checkFind(const std::string& input) {
  const std::size_t split = input.find('\0');
  const std::string haystack = input.substr(0, split);
  // Without a zero byte the needle is empty; the test is needed because npos + 1 wraps to 0 and
  // would make the whole input the needle. "abc\0B\0zz" searches "abc" for "B".
  const std::string needle = split == std::string::npos ? "" : input.substr(split + 1);
  const std::string needleText = needle.substr(0, needle.find('\0'));
  const char* found = findNoCase(haystack.c_str(), needleText.c_str());
  require(found == plainSearch(haystack, needleText, haystack.c_str()),
          "findNoCase finds the first match, inside the haystack");
}

void checkToNarrow(const std::u16string& wide, bool utf8Locale) {
  char* narrow = toNarrow(wide.c_str());
  require(narrow == narrowBuffer, "the result is the shared buffer");
  // The text is copied out of the shared buffer at once, so that later conversions cannot alter
  // what is compared.
  const std::string kept(narrow);
  std::string utf8;
  if (utf8Locale && utf16ToUtf8(wide, utf8)) {
    require(kept == utf8, "valid UTF-16 converts exactly in a UTF-8 locale");
    require(convertsFaithfully(wide.c_str()), "and is known to");
    require(std::u16string(toWide(kept.c_str())) == wide, "and comes back");
  }
  if (convertsFaithfully(wide.c_str()))
    require(std::u16string(toWide(kept.c_str())) == wide,
            "a text that converts faithfully comes back unchanged");
  NarrowPath path;
  if (appendNarrow(path, wide.c_str())) {
    require(kept == path.c_str(), "appendNarrow gives what toNarrow gives");
  } else {
    // The capacity includes the terminator, so a text of capacity - 1 characters must still be
    // accepted.
    require(kept.size() >= NarrowPath::capacity, "appendNarrow refuses only what would not fit");
  }
}

void checkToWide(const std::string& narrow, bool utf8Locale) {
  DeviceChar* wide = toWide(narrow.c_str());
  require(wide == wideBuffer, "the result is the shared buffer");
  const std::u16string kept(wide);
  // UTF-8 spends two or three bytes on one unit and four on a surrogate pair, so the units never
  // outnumber the bytes.
  require(kept.size() <= narrow.size(), "one unit per byte at most");
  if (convertsFaithfully(narrow.c_str()))
    require(std::string(toNarrow(kept.c_str())) == narrow,
            "a text that converts faithfully comes back unchanged");
  std::u16string utf16;
  if (utf8Locale && utf8ToUtf16(narrow, utf16)) {
    require(kept == utf16, "valid UTF-8 converts exactly in a UTF-8 locale");
    require(convertsFaithfully(narrow.c_str()), "and is known to");
    require(std::string(toNarrow(kept.c_str())) == narrow, "and comes back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8Locale = (data[0] & 1) != 0;
  // The locale outlasts the call, so it is set for each input and not inherited from the one
  // before.
  std::setlocale(LC_ALL, utf8Locale ? "C.UTF-8" : "C");
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

  checkFind(rest);
  checkToWide(rest.substr(0, rest.find('\0')), utf8Locale);
  std::u16string wide;
  // Units are read low byte first, so 41 00 is "A"; an odd last byte is ignored. A zero unit ends
  // the text, as it would for the converters.
  for (std::size_t i = 0; i + 1 < rest.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<std::uint8_t>(rest[i]) |
                                                static_cast<std::uint8_t>(rest[i + 1]) << 8);
    if (unit == 0) break;
    wide += unit;
  }
  checkToNarrow(wide, utf8Locale);
  return 0;
}
