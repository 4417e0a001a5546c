// What each box tells the user to do next: every row of the box table ends
// its box with its own remedy, plain and no wider than a box; the download
// program's box names the folder, and from inside a zip says to extract it.
#include "transfer/remedies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/LocalServices.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"
#include "transfer/workinglibrary.h"

using namespace zm;
using ::testing::ExitedWithCode;

namespace {

// One row of the table: its box's message, a part only the run knows filled
// in, what the box shows with it, and the remedy as README.md writes it.
struct Row {
  std::string name;
  std::string message;
  std::string shown;
  const char* remedy;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const char* const runTimePart = "C:\\Work\\Run";

#define ZM_CAPTION(name, text)
#define ZM_BOX(name, caption, text, cause, remedy) Row{#name, text, shownText(boxes::name), remedy},
#define ZM_BOX_AGAIN(name, caption, box, cause, remedy) \
  Row{#name, boxes::box.message, shownText(boxes::name), remedy},
#define ZM_BOX_PATH(name, caption, text, runTimeText, cause, remedy) \
  Row{#name, std::string(text) + runTimePart, shownText(boxes::name, runTimePart), remedy},
#define ZM_BOX_PATH_BETWEEN(name, caption, text, runTimeText, after, cause, remedy) \
  Row{#name, std::string(text) + runTimePart + after, shownText(boxes::name, runTimePart), remedy},
const std::vector<Row> rows = {
#include "transfer/boxes.def"
};
#undef ZM_CAPTION
#undef ZM_BOX
#undef ZM_BOX_AGAIN
#undef ZM_BOX_PATH
#undef ZM_BOX_PATH_BETWEEN

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::string withoutBackticks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
  return text;
}

class EveryBox : public ::testing::TestWithParam<Row> {};

// The box shows its message whole, a blank line, then its own row's remedy
// without Markdown, in lines no wider than a box, words kept whole and in order.
TEST_P(EveryBox, EndsWithItsRowsRemedy) {
  const Row& row = GetParam();
  const std::string& shown = row.shown;
  ASSERT_EQ(shown.rfind(row.message + "\n\n", 0), 0u) << shown;
  const std::string paragraph = shown.substr(row.message.size() + 2);
  std::string joined;
  for (const std::string& line : linesOf(paragraph)) {
    EXPECT_LE(line.size(), boxWidth) << line;
    EXPECT_FALSE(line.empty()) << paragraph;
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, withoutBackticks(row.remedy));
}

INSTANTIATE_TEST_SUITE_P(Table, EveryBox, ::testing::ValuesIn(rows),
                         [](const auto& info) { return info.param.name; });

struct WrapCase {
  const char* name;
  std::string text;
  std::string lines;
};

// The case by its name, in the test's name too.
void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.name; }

class Wrapping : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrapping, BreaksAtBlanksWithinTheWidth) {
  EXPECT_EQ(wrapped(GetParam().text, 10), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Texts, Wrapping,
                         ::testing::Values(WrapCase{"OneWord", "Start", "Start"},
                                           WrapCase{"ExactlyTheWidth", "Start it a", "Start it a"},
                                           WrapCase{"OneOver", "Start it ab", "Start it\nab"},
                                           WrapCase{"SeveralLines", "a bb ccc dddd eeeee",
                                                    "a bb ccc\ndddd eeeee"},
                                           WrapCase{"AWordWiderThanALine", "go mods.d\\modules now",
                                                    "go\nmods.d\\modules\nnow"},
                                           WrapCase{"Nothing", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

class PathWrapping : public ::testing::TestWithParam<WrapCase> {};

// Every character of the path stays, in order: its lines joined are the path.
TEST_P(PathWrapping, BreaksAfterSeparatorsElseInsideANameAndKeepsEveryCharacter) {
  EXPECT_EQ(wrappedPath(GetParam().text, 10), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathWrapping,
    ::testing::Values(
        WrapCase{"Short", "C:\\Work", "C:\\Work"},
        WrapCase{"ExactlyTheWidth", "C:\\Work\\ab", "C:\\Work\\ab"},
        WrapCase{"AfterTheLastSeparatorThatFits", "C:\\Work\\abc\\d", "C:\\Work\\\nabc\\d"},
        WrapCase{"PosixSeparators", "/home/reader/zm", "/home/\nreader/zm"},
        WrapCase{"ANameWiderThanALine", "C:\\abcdefghijklmn\\x", "C:\\\nabcdefghij\nklmn\\x"},
        WrapCase{"NoSeparatorAtAll", "abcdefghijklmnopqrstu", "abcdefghij\nklmnopqrst\nu"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ZipCase {
  const char* name;
  const char* folder;
  bool insideAZip;
};

// The case by its name, in the test's name too.
void PrintTo(const ZipCase& c, std::ostream* out) { *out << c.name; }

class ZipFolders : public ::testing::TestWithParam<ZipCase> {};

TEST_P(ZipFolders, AreTheOnesWithANameEndingInZip) {
  EXPECT_EQ(insideAZip(GetParam().folder), GetParam().insideAZip);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ZipFolders,
    ::testing::Values(
        ZipCase{"ExplorersTemporaryFolder",
                "C:\\Users\\reader\\AppData\\Local\\Temp\\Temp1_ZMInstallMGR-1.0-win32.zip", true},
        ZipCase{"AFolderInsideTheZip",
                "C:\\Users\\reader\\AppData\\Local\\Temp\\Temp2_tools.zip\\ZMInstallMGR", true},
        ZipCase{"CapitalLetters", "C:\\Users\\reader\\AppData\\Local\\Temp\\Temp1_TOOLS.ZIP", true},
        ZipCase{"Posix", "/tmp/Temp1_tools.zip", true},
        ZipCase{"AnExtractedFolder", "C:\\Users\\reader\\Downloads\\ZMInstallMGR-1.0-win32", false},
        ZipCase{"ZipInsideAName", "C:\\Tools\\zipped\\unzip", false},
        ZipCase{"AnotherExtension", "C:\\Tools\\reader.zipx", false},
        ZipCase{"ADrive", "C:\\", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The download program's box, for the folder the local services give.
struct FolderCase {
  const char* name;
  std::string folder;
  BoxWithPart box;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class DownloaderBox : public ::testing::TestWithParam<FolderCase> {
 protected:
  DownloaderBox() { useLocalServices(local); }
  ~DownloaderBox() override { useLocalServices(platformLocalServices()); }
  FaultyLocalServices local;
};

TEST_P(DownloaderBox, NamesTheFolderAndWhatToDoThere) {
  local.pretendCurrentDirectory(GetParam().folder);
  EXPECT_EXIT(reportCannotActivate(), ExitedWithCode(errorExitStatus),
              boxOnStderr(GetParam().box, wrappedPath(GetParam().folder, boxWidth)));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DownloaderBox,
    ::testing::Values(
        FolderCase{"AFolderOfItsOwn", "C:\\Users\\reader\\Tools\\ZM", boxes::cannotActivate},
        FolderCase{"InsideAZip",
                   "C:\\Users\\reader\\AppData\\Local\\Temp\\Temp1_ZMInstallMGR-1.0-win32.zip",
                   boxes::cannotActivateInZip},
        FolderCase{"TheLongestFolderShownWhole", "C:\\" + std::string(256, 'z'),
                   boxes::cannotActivate}),
    [](const auto& info) { return std::string(info.param.name); });

// The zip's box tells to extract it, the other box does not.
TEST(DownloaderBoxRemedy, FromInsideAZipSaysToExtractItFirst) {
  EXPECT_NE(remedyText(boxes::cannotActivateInZip.remedy).find("Extract"), std::string::npos);
  EXPECT_EQ(remedyText(boxes::cannotActivate.remedy).find("Extract"), std::string::npos);
}

// A folder too long to hold whole is never shown cut: the box of a path too
// long names it.
TEST_F(DownloaderBox, AFolderTooLongToShowIsRefusedWhole) {
  const std::string folder = "C:\\" + std::string(257, 'z');
  local.pretendCurrentDirectory(folder);
  EXPECT_EXIT(reportCannotActivate(), ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::pathTooLong, folder));
}

}  // namespace
