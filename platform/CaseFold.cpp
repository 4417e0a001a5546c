// The case fold's table of letter runs and the comparison built on it; no
// locale and no system call.
#include "platform/CaseFold.h"

#include <cstdint>

namespace zm {

namespace {

// A run of small letters and how far each lies from its capital. In a run of
// step 2 only every second character, from the first, is a small letter:
// Latin Extended-A puts each pair side by side.
struct FoldRun {
  char16_t first;
  char16_t last;
  std::int32_t toCapital;
  char16_t step;
};

constexpr FoldRun foldRuns[] = {
    {u'a', u'z', -0x20, 1},
    {0xB5, 0xB5, 0x39C - 0xB5, 1},  // micro sign: the Greek capital mu
    {0xE0, 0xF6, -0x20, 1},
    {0xF8, 0xFE, -0x20, 1},
    {0xFF, 0xFF, 0x178 - 0xFF, 1},
    {0x101, 0x12F, -1, 2},
    {0x131, 0x131, u'I' - 0x131, 1},  // dotless i
    {0x133, 0x137, -1, 2},
    {0x13A, 0x148, -1, 2},
    {0x14B, 0x177, -1, 2},
    {0x17A, 0x17E, -1, 2},
    {0x17F, 0x17F, u'S' - 0x17F, 1},  // long s
    {0x192, 0x192, -1, 1},
    {0x3AC, 0x3AC, 0x386 - 0x3AC, 1},
    {0x3AD, 0x3AF, -0x25, 1},
    {0x3B1, 0x3C1, -0x20, 1},
    {0x3C2, 0x3C2, 0x3A3 - 0x3C2, 1},  // final sigma
    {0x3C3, 0x3CB, -0x20, 1},
    {0x3CC, 0x3CC, 0x38C - 0x3CC, 1},
    {0x3CD, 0x3CE, -0x3F, 1},
    {0x430, 0x44F, -0x20, 1},
    {0x450, 0x45F, -0x50, 1},
    {0x491, 0x491, -1, 1},
};

}  // namespace

char16_t foldCase(char16_t c) {
  for (const FoldRun& run : foldRuns) {
    if (c < run.first || c > run.last || (c - run.first) % run.step != 0) continue;
    return static_cast<char16_t>(c + run.toCapital);
  }
  return c;
}

bool equalNoCase(const char16_t* a, const char16_t* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (foldCase(*a) != foldCase(*b)) return false;
  return *a == *b;
}

std::u16string foldedName(std::u16string name) {
  for (char16_t& c : name) c = foldCase(c);
  return name;
}

std::string foldedKey(const std::u16string& name) {
  std::string key;
  key.reserve(name.size());
  for (char16_t unit : name) {
    const unsigned c = foldCase(unit);
    if (c < 0x80) {
      key += static_cast<char>(c);
    } else if (c < 0x800) {
      key += static_cast<char>(0xC0 | c >> 6);
      key += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      key += static_cast<char>(0xE0 | c >> 12);
      key += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      key += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return key;
}

}  // namespace zm
