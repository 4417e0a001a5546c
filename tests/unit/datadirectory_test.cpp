// DataPath read from a local configuration file, and the data directories
// it may name.
#include "transfer/datadirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

// One configuration text and the directory expected from it. The expected value has backslashes
// between its names whichever separator the text uses, and is empty when the value names no folder
// below the library's root.
struct DataPathCase {
  std::string content;
  std::string expected;
  // A folder, or with a leading "@" a link to one, that the working library holds.
  std::string folder = "";
};

// The case by what it holds, the same in every run.
void PrintTo(const DataPathCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.content);
  // The folder is printed because several cases share one text and differ only in what exists on
  // disk, as "DataPath=./modules/set/shape" does.
  if (!c.folder.empty()) *out << " beside " << c.folder;
}

class ReadDataPath : public ::testing::TestWithParam<DataPathCase> {};

// The configuration is written under mods.d but asked for by its bare name, so the reader has to
// add the folder itself.
TEST_P(ReadDataPath, GivesTheDataDirectory) {
  InTempDir here;
  writeFile("mods.d/m.conf", GetParam().content);
  const std::string& folder = GetParam().folder;
  // A leading "@" asks for a link at the rest of the path. Its parent folders come first, since
  // making a link does not make them, and the target is absolute because a relative one would be
  // resolved from the link's own folder.
  if (folder.rfind('@', 0) == 0) {
    if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
    fs::create_directories("elsewhere");
    fs::create_directories(fs::path(folder.substr(1)).parent_path());
    fs::create_directory_symlink(fs::absolute("elsewhere"), folder.substr(1));
  } else if (!folder.empty()) {
    fs::create_directories(folder);
  }
  // The path starts out filled, so a case expecting an empty result passes only if the reader
  // overwrites what was there.
  NarrowPath dir;
  dir.assign("stale");
  readDataPath(u"m.conf", dir);
  EXPECT_EQ(std::string(dir.c_str()), GetParam().expected);
}

// Long enough to push an entry more than 12000 bytes into the file, so that a reader working in
// blocks has to go on past its first ones.
const std::string padding(12000, 'x');

// The value loses its "./" and is cut at its last separator: "./modules/alpha/beta/" gives
// modules\alpha\beta, while "./modules/alpha/beta" gives modules\alpha when no such folder exists.
// The key matches in either case, and the first match wins. Past the first line it must start its
// line, so OldDataPath and an indented DataPath are passed over. A name ending in a space or a dot
// is cut off even beside a folder called shape.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadDataPath,
    ::testing::Values(
        DataPathCase{"[m]\nDataPath=./modules/alpha/beta/\nKind=plain\n", "modules\\alpha\\beta"},
        DataPathCase{"[m]\nDataPath=./modules/alpha/beta\n", "modules\\alpha"},
        DataPathCase{"[m]\nDataPath=./modules/alpha/beta/ \n", "modules\\alpha\\beta"},
        DataPathCase{"[m]\nDataPath=./modules/indexed/glossary/glossary\n",
                     "modules\\indexed\\glossary"},
        DataPathCase{"DataPath=./ab\n", ""}, DataPathCase{"DataPath=./\n", ""},
        DataPathCase{"DataPath=.\n", ""}, DataPathCase{"[m]\ndatapath=./x/y/\n", "x\\y"},
        DataPathCase{"[m]\r\nDataPath=./x/y/\r\nKind=plain\r\n", "x\\y"},
        DataPathCase{"[m]\rDataPath=./x/y/\rKind=plain\r", "x\\y"},
        // A lone CR ends the line before a separator on the next one.
        DataPathCase{"[m]\rDataPath=./x/y/\rAbout=a/b\r", "x\\y"},
        DataPathCase{"[m]\rDataPath=./x/y\rAbout=a/b\r", "x"},
        DataPathCase{"[m]\nDataPath=./last/line/", "last\\line"},
        DataPathCase{"ModDataPath=./first/\nDataPath=./second/\n", "second"},
        DataPathCase{"[m]\nOldDataPath=./old/\n  DataPath=./blank/\nDataPath=./new/\n", "new"},
        DataPathCase{"DataPath=./top/\nDataPath=./second/\n", "top"},
        DataPathCase{"[m]\r\nOldDataPath=./old/\r\nDATAPATH=./new/\r\n", "new"},
        // Without its closing slash the value names the folder the module's
        // files are in, as with it; where no such folder is, the last name is
        // a prefix of the files' names.
        DataPathCase{"DataPath=./modules/set/shape\n", "modules\\set\\shape", "modules/set/shape"},
        DataPathCase{"DataPath=./modules/set/shape/\n", "modules\\set\\shape", "modules/set/shape"},
        DataPathCase{"DataPath=.\\modules\\set\\shape\n", "modules\\set\\shape",
                     "modules/set/shape"},
        DataPathCase{"DataPath=./modules/set/shape\n", "modules\\set", "modules/set/other"},
        DataPathCase{"DataPath=./modules/set/shape\n", "modules\\set\\shape", "@modules/set/shape"},
        DataPathCase{"DataPath=./shape\n", "shape", "shape"},
        DataPathCase{"DataPath=./modules/set/shape \n", "modules\\set", "modules/set/shape"},
        DataPathCase{"DataPath=./modules/set/shape.\n", "modules\\set", "modules/set/shape"},
        DataPathCase{"DataPath=.//shape\n", "", "shape"},
        DataPathCase{"DataPath=.//lead/\n", "/lead"},
        DataPathCase{"DataPath=.\\modules\\plain\\x\\\n", "modules\\plain\\x"},
        DataPathCase{"DataPath=.\\modules\\indexed\\x\\body\n", "modules\\indexed\\x"},
        DataPathCase{"DataPath=./modules\\x/y\n", "modules\\x"},
        DataPathCase{"[m]\nAbout=" + padding + "\nDataPath=./far/down/\n", "far\\down"}));

class ReadDataPathFails : public ::testing::TestWithParam<std::string> {};

// The reader ends the process on failure, so it runs in a child process, where both the exit
// status and the text of the box can be checked.
TEST_P(ReadDataPathFails, WithTheNoMatchError) {
  InTempDir here;
  writeFile("mods.d/m.conf", GetParam());
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u"m.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::noDataPath));
}

// The key must be followed directly by "=./", so blanks around the sign or a path from the top do
// not match. The two texts with a zero byte are built with explicit lengths, as a plain literal
// would end at that byte. In the second the entry starts a line of its own after the zero byte,
// and still is not found.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadDataPathFails,
    ::testing::Values(std::string(), std::string("[m]\nDataPath = ./x/\n"),
                      std::string("[m]\nDataPath=/x/\n"), std::string("[m]\nOldDataPath=./old/\n"),
                      std::string("[m]\n DataPath=./x/\n"), std::string("[m] DataPath=./x/\n"),
                      std::string("[m]\n\0DataPath=./x/\n", 18),
                      std::string("[m]\n\0", 5) + padding + "\nDataPath=./x/\n"));

// A file that cannot be opened gets another box than one without an entry. The plain test can
// share its suite name with the parameterised cases, which run under the prefix "Values/".
TEST(ReadDataPath, AMissingFileEndsTheRun) {
  InTempDir here;
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u"gone.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::cannotReadModsD));
}

// Wherever the read breaks off: one that broke off inside the entry once
// gave the part before the break, which named a folder above the module's
// own (modules\\plain).
TEST(ReadDataPath, AFailedReadCountsAsNoMatch) {
  const std::string entry = "DataPath=./modules/plain/a/\n";
  // The entry is 28 bytes long, so 4 + 9970 + 1 = 9975 bytes come before it and it ends at 10003.
  // A break at byte 10000 leaves "DataPath=./modules/plain/", which looks like a complete value
  // with its closing slash.
  const std::string acrossTheFirstRead =
      "[a]\n" + std::string(9998 - entry.size(), 'x') + "\n" + entry;
  // The number tells which read fails: the first for the short text, the second for the long one,
  // whose beginning has then already been read.
  for (const auto& [content, failing] :
       {std::pair<std::string, int>{"DataPath=./x/\n", 1}, {acrossTheFirstRead, 2}}) {
    InTempDir here;
    writeFile("mods.d/m.conf", content);
    FaultyLocalServices local;
    local.failCall(LocalOp::readFile, failing);
    NarrowPath dir;
    EXPECT_EXIT(readDataPath(u"m.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
                boxOnStderr(boxes::noDataPath))
        << failing;
  }
}

struct RefusalCase {
  const char* dataDirectory;
  DataRefusal refusal;
};

// The case by what it holds, the same in every run.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.dataDirectory));
}

class RefusalOf : public ::testing::TestWithParam<RefusalCase> {};

// Takes directories in the form the reader gives them, relative to the library and without the
// "./".
TEST_P(RefusalOf, TellsWhatCouldReachBeyondAModulesOwnFolder) {
  EXPECT_EQ(refusalOf(GetParam().dataDirectory), GetParam().refusal) << GetParam().dataDirectory;
}

// Several accepted names are near misses of refused ones: mods.d counts only as the first name,
// mods.data merely begins like it, and "..x" is not "..". Both separators count, and so does
// either case of mods.d. Windows drops dots and spaces at the end of a name, so "mods.d." and
// "mods.d ." would reach the configuration folder too.
INSTANTIATE_TEST_SUITE_P(
    DataDirectories, RefusalOf,
    ::testing::Values(RefusalCase{"modules\\plain\\atlas", DataRefusal::none},
                      RefusalCase{"modules\\mods.d", DataRefusal::none},
                      RefusalCase{"mods.data", DataRefusal::none},
                      RefusalCase{"..x\\y", DataRefusal::none},
                      RefusalCase{"", DataRefusal::libraryRoot},
                      RefusalCase{"\\modules", DataRefusal::fromTheTop},
                      RefusalCase{"/modules", DataRefusal::fromTheTop},
                      RefusalCase{"modules\\..\\x", DataRefusal::leavesTheLibrary},
                      RefusalCase{"a/../x", DataRefusal::leavesTheLibrary},
                      RefusalCase{"C:modules", DataRefusal::driveOrStream},
                      RefusalCase{"x:stream", DataRefusal::driveOrStream},
                      RefusalCase{"mods.d", DataRefusal::configurationFolder},
                      RefusalCase{"MODS.D\\x", DataRefusal::configurationFolder},
                      RefusalCase{"Mods.D/x", DataRefusal::configurationFolder},
                      RefusalCase{"mods.d.", DataRefusal::configurationFolder},
                      RefusalCase{"mods.d .\\x", DataRefusal::configurationFolder}));

}  // namespace
