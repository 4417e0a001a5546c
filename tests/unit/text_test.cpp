// The text helpers: finding and comparing without case, and the narrow
// converters' results in the C and UTF-8 locales.
#include "transfer/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/CaseFold.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestWindow.h"

using namespace zm;

namespace {

// Feeds the text helpers tables of inputs and calls the converters one after another. findNoCase
// is judged by the pointer it returns, equalNoCase by its answer in both orders. toNarrow and
// toWide hand out the shared buffers narrowBuffer and wideBuffer, so a result must be read or
// copied before the same converter runs again. The locale belongs to the whole process: the UTF-8
// fixture sets it before each test and puts "C" back.
struct FindCase {
  const char* haystack;
  const char* needle;
  int expectedOffset;  // -1: no match
};

// The case by what it holds, the same in every run.
void PrintTo(const FindCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.needle)) << " in "
       << ::testing::PrintToString(std::string(c.haystack));
}

class FindNoCase : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindNoCase, FindsTheFirstOccurrenceInsideTheHaystack) {
  const FindCase& c = GetParam();
  const char* found = findNoCase(c.haystack, c.needle);
  if (c.expectedOffset < 0) {
    EXPECT_EQ(found, nullptr);
  } else {
    // The pointer itself is compared, so the match must lie in the caller's own string. For "aaab"
    // and "aab" the try at offset 0 fails on its third letter, and the search must start again at
    // 1.
    EXPECT_EQ(found, c.haystack + c.expectedOffset);
  }
}

// An empty needle matches at offset 0, even in an empty haystack. "abcMOD" ends before "MODS.D"
// does, so a match cut off by the end counts as none. The byte 0xe9 must equal itself.
INSTANTIATE_TEST_SUITE_P(Cases, FindNoCase,
                         ::testing::Values(FindCase{"", "", 0}, FindCase{"abc", "", 0},
                                           FindCase{"", "a", -1},
                                           FindCase{"\\A\\mods.d\\", "MODS.D", 3},
                                           FindCase{"\\A\\MoDs.D\\", "mods.d", 3},
                                           FindCase{"xDataPath=.a DataPath=.b", "datapath=.", 1},
                                           FindCase{"abcMOD", "MODS.D", -1},
                                           FindCase{"ab", "abc", -1}, FindCase{"aaab", "aab", 1},
                                           FindCase{"mods.dmods.d", "MODS.D", 0},
                                           FindCase{"path\xe9x", "\xe9X", 4}));

TEST(Converters, EmptyStringsConvertToEmptyStrings) {
  EXPECT_STREQ(toNarrow(u""), "");
  EXPECT_EQ(toWide("")[0], 0);
}

TEST(Converters, AsciiPathRoundTripsUnchanged) {
  const char* path = "\\Storage Card\\mods.d\\x.conf";
  const std::u16string wide = toWide(path);
  EXPECT_EQ(wide.size(), std::strlen(path));
  EXPECT_STREQ(toNarrow(wide.c_str()), path);
}

TEST(Converters, EachResultLastsUntilTheNextCallOfTheSameConverter) {
  char* first = toNarrow(u"first");
  DeviceChar* wide = toWide("between");
  // This call falls between two calls of toNarrow, so the checks below show that toNarrow leaves
  // the wide result alone. `first` and `second` are the same address: after the second call
  // `first` reads "second" too.
  EXPECT_EQ(first, narrowBuffer);
  char* second = toNarrow(u"second");
  EXPECT_EQ(second, narrowBuffer);
  EXPECT_STREQ(second, "second");
  EXPECT_EQ(std::u16string(wide), u"between");
  EXPECT_EQ(wide, wideBuffer);
}

TEST(Converters, ResultOfOneFeedsTheOther) {
  EXPECT_STREQ(toNarrow(toWide("modules\\plain")), "modules\\plain");
}

class InUtf8Locale : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(InUtf8Locale, NamesOutsideAsciiAreNeverCut) {
  const std::u16string name = u16("Été-日本-😀.conf");
  EXPECT_STREQ(toNarrow(name.c_str()), "Été-日本-😀.conf");
  EXPECT_EQ(std::u16string(toWide("Été-日本-😀.conf")), name);
}

TEST_F(InUtf8Locale, InvalidInputStillGivesATerminatedString) {
  // The literal is split because "\xffb" would be read as one escape, "b" being a hex digit. 0xff
  // never begins a character, and 0xe6 begins one of three bytes that the end cuts off; each
  // becomes one "?".
  EXPECT_EQ(std::u16string(toWide("a\xff"
                                  "b\xe6")),
            u"a?b?");
  const DeviceChar lone[] = {u'x', 0xD800, u'y', 0};
  EXPECT_STREQ(toNarrow(lone), "x?y");
}

// Long enough that a narrow form written past a buffer sized for one byte
// a character would overrun it by far more than the allocator rounds up.
TEST_F(InUtf8Locale, EveryCharacterOfALongNameGetsItsWholeNarrowForm) {
  std::u16string wide;
  std::string narrow;
  // Each turn adds one wide unit but three bytes, so the narrow text comes to 12000 bytes for 4000
  // units.
  for (int i = 0; i < 4000; ++i) {
    wide += u"\u65e5";
    narrow += "\xe6\x97\xa5";
  }
  EXPECT_EQ(std::string(testWindow().toNarrow(wide.c_str())), narrow);
  EXPECT_EQ(std::string(testWindow().toNarrow(u"after")), "after");
}

// A snowman has no narrow form in the C locale (POSIX) nor in any single-byte
// ANSI code page (Windows).
TEST(Converters, CharactersWithoutANarrowFormBecomeReplacements) {
  std::setlocale(LC_ALL, "C");
  EXPECT_STREQ(toNarrow(u16("a☃b").c_str()), "a?b");
}

struct NoCaseCase {
  const char* a;
  const char* b;
  bool equal;
};

// The case by what it holds, the same in every run.
void PrintTo(const NoCaseCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.a)) << (c.equal ? " equals " : " differs from ")
       << ::testing::PrintToString(std::string(c.b));
}

class EqualNoCase : public ::testing::TestWithParam<NoCaseCase> {};

// Module names compare letter by letter in one case, the same in every
// locale: a capital and its small letter are one, different letters and
// different lengths are not.
TEST_P(EqualNoCase, TellsModuleNamesApartByTheirLettersOnly) {
  const NoCaseCase& c = GetParam();
  EXPECT_EQ(equalNoCase(u16(c.a).c_str(), u16(c.b).c_str()), c.equal) << c.a << " " << c.b;
  EXPECT_EQ(equalNoCase(u16(c.b).c_str(), u16(c.a).c_str()), c.equal) << c.b << " " << c.a;
}

// "straße" and "STRASSE" differ because one letter is matched with one letter. "÷" and "×" lie
// 0x20 apart, as Latin-1 capitals and their small letters do, yet they are no letters and must
// differ.
INSTANTIATE_TEST_SUITE_P(
    Names, EqualNoCase,
    ::testing::Values(NoCaseCase{"atlas.conf", "ATLAS.CONF", true},
                      NoCaseCase{"atlas.conf", "atlas.con", false},
                      NoCaseCase{"été.conf", "ÉTÉ.conf", true}, NoCaseCase{"ÿ", "Ÿ", true},
                      NoCaseCase{"straße", "STRASSE", false}, NoCaseCase{"łódź", "ŁÓDŹ", true},
                      NoCaseCase{"žluť", "ŽLUŤ", true}, NoCaseCase{"ĳ", "Ĳ", true},
                      NoCaseCase{"ωμέγα", "ΩΜΈΓΑ", true}, NoCaseCase{"ς", "Σ", true},
                      NoCaseCase{"ёлка", "ЁЛКА", true}, NoCaseCase{"ґ", "Ґ", true},
                      NoCaseCase{"kırmızı", "KIRMIZI", true}, NoCaseCase{"ı", "İ", false},
                      NoCaseCase{"µ", "Μ", true}, NoCaseCase{"÷", "×", false},
                      NoCaseCase{"a", "b", false}, NoCaseCase{"", "", true},
                      NoCaseCase{"x", "", false}));

}  // namespace
