// Names in the ANSI code page, with the system locale and the user's apart
// as on many desktops: wine runs these tests with a Cyrillic LC_CTYPE (the
// ANSI code page 1251) beside an English LANG, which the C runtime's locale
// follows once the program asks for the user's, as the toolkit does.
#include <gtest/gtest.h>
#include <windows.h>

#include <clocale>
#include <set>
#include <string>

#include "platform/LocalServices.h"
#include "platform/Utf.h"
#include "tests/support/TestSupport.h"
#include "transfer/localfiles.h"
#include "transfer/text.h"

namespace zm {

namespace {

class InCodePage1251 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GetACP() != 1251)
      GTEST_SKIP() << "the ANSI code page is " << GetACP()
                   << ", not 1251: wine needs the locale ru_RU.UTF-8 (scripts/bootstrap makes it)";
    std::setlocale(LC_ALL, "");
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  // The names that the narrow listing gives for the folder's files.
  std::set<std::string> narrowListing() {
    std::set<std::string> names;
    LocalFindData entry;
    const LocalHandle search = localServices().findFirstFile("*.dat", entry);
    if (search == invalidLocalHandle) return names;
    do names.insert(entry.name);
    while (localServices().findNextFile(search, entry) == FindStep::found);
    localServices().findClose(search);
    return names;
  }

  InTempDir folder;
};

// "Жук" in the code page 1251.
const char cyrillic[] = "\xC6\xF3\xEA.dat";

TEST_F(InCodePage1251, ACyrillicNameTakesTheBytesOfTheCodePage) {
  EXPECT_STREQ(toNarrow(u"Жук.dat"), cyrillic);
  EXPECT_EQ(std::u16string(toWide(cyrillic)), u"Жук.dat");
  EXPECT_TRUE(convertsFaithfully(u"Жук.dat"));
  EXPECT_TRUE(convertsFaithfully(cyrillic));
}

// The C runtime's locale would have best-fitted these, or the code page's own
// table: "é" to "e", "Ł" to "L".
TEST_F(InCodePage1251, ANameOutsideTheCodePageIsToldNeverBestFitted) {
  const struct {
    const char16_t* wide;
    const char* narrow;
  } names[] = {{u"café.dat", "caf?.dat"}, {u"Łódź.dat", "??d?.dat"}, {u"日誌.dat", "??.dat"}};
  for (const auto& name : names) {
    EXPECT_STREQ(toNarrow(name.wide), name.narrow);
    EXPECT_FALSE(convertsFaithfully(name.wide)) << name.narrow;
    std::string narrow;
    EXPECT_FALSE(toCodePage(name.wide, narrow)) << name.narrow;
  }
  std::string narrow;
  EXPECT_TRUE(toCodePage(u"Жук.dat", narrow));
}

// What the narrow calls list and open is what the conversions give: a
// Cyrillic name opens under its narrow form; a name outside the code page is
// listed with "?", under which no file opens.
TEST_F(InCodePage1251, TheNarrowCallsAgreeWithTheConversions) {
  for (const wchar_t* name : {L"Жук.dat", L"café.dat"}) {
    const HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  EXPECT_EQ(narrowListing(), (std::set<std::string>{cyrillic, "caf?.dat"}));
  EXPECT_EQ(localFileExists(toNarrow(u"Жук.dat")), Presence::there);
  // Listed, but under a name that opens nothing.
  EXPECT_EQ(localFileExists("caf?.dat"), Presence::unknown);
}

}  // namespace

}  // namespace zm
