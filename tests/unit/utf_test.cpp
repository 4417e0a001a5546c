// UTF-8 and UTF-16 converted strictly both ways, and the code page's
// replacements told to the caller.
#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace zm;

namespace {

struct Utf8Case {
  const char* name;
  std::string utf8;
  bool valid;
  std::u16string utf16;  // what valid text decodes to
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

// Strict: each character has one spelling, so a name read from disk and the
// name a device asks for never differ in their bytes alone.
TEST_P(Utf8ToUtf16, TakesOnlyTheShortestFormOfACharacter) {
  std::u16string out = u"stale";
  EXPECT_EQ(utf8ToUtf16(GetParam().utf8, out), GetParam().valid);
  if (GetParam().valid) {
    EXPECT_EQ(out, GetParam().utf16);
    std::string back;
    EXPECT_TRUE(utf16ToUtf8(out, back));
    EXPECT_EQ(back, GetParam().utf8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToUtf16,
    ::testing::Values(Utf8Case{"Ascii", "a.conf", true, u"a.conf"},
                      Utf8Case{"TwoBytes", "\xc3\xa9", true, u"\u00e9"},
                      Utf8Case{"ThreeBytes", "\xe6\x97\xa5", true, u"\u65e5"},
                      Utf8Case{"LastBeforeSurrogates", "\xed\x9f\xbf", true, u"\ud7ff"},
                      // Each length at both of its ends, through the decoder and the encoder.
                      Utf8Case{"LastOfOneByte", "\x7f", true, u"\u007f"},
                      Utf8Case{"FirstOfTwoBytes", "\xc2\x80", true, u"\u0080"},
                      Utf8Case{"LastOfTwoBytes", "\xdf\xbf", true, u"\u07ff"},
                      Utf8Case{"FirstOfThreeBytes", "\xe0\xa0\x80", true, u"\u0800"},
                      Utf8Case{"LastOfThreeBytes", "\xef\xbf\xbf", true, u"\uffff"},
                      Utf8Case{"FirstOfFourBytes", "\xf0\x90\x80\x80", true, u"\U00010000"},
                      Utf8Case{"LastOfFourBytes", "\xf4\x8f\xbf\xbf", true, u"\U0010ffff"},
                      Utf8Case{"FourBytes", "\xf0\x9f\x98\x80", true, u"\U0001F600"},
                      Utf8Case{"OverlongTwoBytes", "\xc0\xaf", false, u""},
                      Utf8Case{"OverlongThreeBytes", "\xe0\x80\xaf", false, u""},
                      Utf8Case{"OverlongThreeBytesBelow800", "\xe0\x9f\xbf", false, u""},
                      Utf8Case{"OverlongFourBytes", "\xf0\x8f\xbf\xbf", false, u""},
                      Utf8Case{"LoneHighSurrogate", "\xed\xa0\x80", false, u""},
                      Utf8Case{"LoneLowSurrogate", "\xed\xb0\x80", false, u""},
                      Utf8Case{"LastLowSurrogate", "\xed\xbf\xbf", false, u""},
                      Utf8Case{"BeyondUnicode", "\xf4\x90\x80\x80", false, u""},
                      Utf8Case{"CutShort", "\xe6\x97", false, u""},
                      Utf8Case{"NoContinuation", "\xc3(", false, u""}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

struct Utf16Case {
  const char* name;
  std::u16string utf16;
  bool valid;
};

void PrintTo(const Utf16Case& c, std::ostream* out) { *out << c.name; }

class Utf16ToUtf8 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8, RefusesUnpairedSurrogates) {
  std::string out;
  EXPECT_EQ(utf16ToUtf8(GetParam().utf16, out), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16ToUtf8,
    ::testing::Values(Utf16Case{"Pair", u"a\U0001F600b", true},
                      Utf16Case{"LoneLow", std::u16string{u'a', 0xDC00, u'b'}, false},
                      Utf16Case{"LastLow", std::u16string{0xDFFF}, false},
                      Utf16Case{"LowBeforeHigh", std::u16string{0xDC00, 0xD800}, false},
                      Utf16Case{"HighAtTheEnd", std::u16string{u'a', 0xD800}, false},
                      Utf16Case{"HighBeforeAscii", std::u16string{0xDBFF, u'b'}, false}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

// In the C locale (POSIX) and in every single-byte ANSI code page (Windows)
// a snowman has no narrow form: it becomes "?", and the conversion says so.
TEST(CodePage, ACharacterOutsideItBecomesAReplacementAndIsTold) {
  std::setlocale(LC_ALL, "C");
  std::string narrow;
  EXPECT_FALSE(toCodePage(u"a\u2603b", narrow));
  EXPECT_EQ(narrow, "a?b");
  EXPECT_TRUE(toCodePage(u"mods.d\\a.conf", narrow));
  EXPECT_EQ(narrow, "mods.d\\a.conf");
  std::u16string wide;
  EXPECT_TRUE(fromCodePage("mods.d\\a.conf", wide));
  EXPECT_EQ(wide, u"mods.d\\a.conf");
}

#ifndef _WIN32
// Every byte of an unfinished or invalid sequence is one replacement.
TEST(CodePage, AnInvalidSequenceBecomesAReplacementPerByteAndIsTold) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  std::u16string wide;
  EXPECT_FALSE(fromCodePage("a\xe6\x97", wide));
  EXPECT_EQ(wide, u"a??");
  EXPECT_TRUE(fromCodePage("a\xe6\x97\xa5", wide));
  EXPECT_EQ(wide, u"a\u65e5");
  std::setlocale(LC_ALL, "C");
}
#endif

}  // namespace
