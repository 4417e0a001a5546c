/*
 * Checks the code that works on the local working library: path buffers, file lookup, reading a
 * module's data directory from its configuration, deleting a directory tree, and judging whether a
 * data directory stays below the library root. Tests that touch files work through relative paths
 * inside an InTempDir. A FaultyLocalServices object is passed to nothing: declaring it puts it in
 * effect for the calls that follow, so it must be declared before them. Failures that end the run
 * are checked by exit status and by the box text on stderr, while deleteLocalTree reports by its
 * result and a refusal callback.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestWindow.h"
#include "transfer/cleanup.h"
#include "transfer/datadirectory.h"
#include "transfer/localfiles.h"
#include "transfer/messages.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

// The callback for tests that expect no refusal: if the walk calls it, the test fails and shows
// the directory and the name.
const RefuseTooLong noPathTooLong = [](const char* directory, const char* name) {
  ADD_FAILURE() << "refused as too long: " << directory << " " << name;
};

// Every path buffer holds 259 characters and the terminator: what would
// not fit leaves the buffer as it was.
template <typename Char>
void checkEdgeOf() {
  PathBuffer<Char> path;
  // The capacity is 260 with the terminator, so this is 259 characters and fills the buffer.
  const std::basic_string<Char> fits(PathBuffer<Char>::capacity - 1, Char('p'));
  EXPECT_TRUE(path.assign(fits.c_str()));
  EXPECT_EQ(path.length(), fits.size());
  // The count limits the append to one character, the smallest step past the edge.
  EXPECT_FALSE(path.append(fits.c_str(), 1));
  EXPECT_EQ(std::basic_string<Char>(path.c_str()), fits);

  // At 258 characters there is room for one more. "ab" is refused as a whole rather than cut to
  // "a"; with a count of 1 only the "a" is taken. It lands at index 258, with the terminator at
  // 259.
  path.truncate(fits.size() - 1);
  const Char two[] = {Char('a'), Char('b'), 0};
  EXPECT_FALSE(path.append(two));
  EXPECT_TRUE(path.append(two, 1));
  EXPECT_EQ(path.length(), fits.size());
  EXPECT_EQ(path.c_str()[fits.size() - 1], Char('a'));
  EXPECT_EQ(path.c_str()[fits.size()], Char(0));
}

// Both character widths are run because the limit counts characters, not bytes: 259 of either kind
// fit.
TEST(PathBuffer, HoldsTheLongestPathThatFitsAndRefusesOneMore) {
  checkEdgeOf<char>();
  checkEdgeOf<char16_t>();
}

// One tree deleted by a cleanup of its own.
bool deleteTree(const char* dir, const RefuseTooLong& refuse = noPathTooLong) {
  // A new Cleanup for each call keeps what one deletion records, such as waited and stuck, out of
  // the next. A test that looks at those fields makes its own.
  Cleanup cleanup;
  return deleteLocalTree(dir, refuse, cleanup);
}

TEST(IsDotEntry, OnlyTheTwoDotNames) {
  EXPECT_TRUE(isDotEntry("."));
  EXPECT_TRUE(isDotEntry(".."));
  // Near misses: "..." and ".conf" would pass a test of the first character alone, "a." one of the
  // last, and the empty name one that only looks for other characters.
  for (const char* name : {"", "...", ".conf", "a.", "x"}) EXPECT_FALSE(isDotEntry(name)) << name;
}

TEST(LocalFileExists, TrueOnlyForAReadableFile) {
  InTempDir here;
  writeFile("Quill.exe", "x");
  fs::create_directory("folder");
  EXPECT_TRUE(localFileExists("Quill.exe"));
  EXPECT_FALSE(localFileExists("missing.exe"));
  EXPECT_FALSE(localFileExists("folder"));
}

// Desktop names ignore case, as on Windows: the reader is found under any
// spelling, and a folder of its name is no reader.
TEST(LocalFileExists, FindsTheFileInAnyLetterCase) {
  for (const char* name : {"Quill.exe", "QUILL.EXE", "quill.exe", "qUiLl.ExE"}) {
    // Each spelling gets a directory of its own. In a shared one, where names differ by case, a
    // file from an earlier round could satisfy the lookup.
    InTempDir here;
    writeFile(name, "x");
    EXPECT_TRUE(testWindow().localFileExists("Quill.exe")) << name;
    EXPECT_TRUE(testWindow().localFileExists("QUILL.exe")) << name;
  }
  InTempDir here;
  fs::create_directory("QUILL.EXE");
  writeFile("sub/quill.exe", "x");
  // The only match here is a folder, so it must not count. The next check takes a backslash path
  // and ignores case in its last name.
  EXPECT_FALSE(testWindow().localFileExists("Quill.exe"));
  EXPECT_TRUE(testWindow().localFileExists("sub\\QUILL.EXE"));
}

// The text of a configuration file and the data directory that must come out of it, written with
// backslashes.
struct DataPathCase {
  std::string content;
  std::string expected;
  // A folder, or with a leading "@" a link to one, that the working library holds.
  std::string folder = "";
};

class ReadDataPath : public ::testing::TestWithParam<DataPathCase> {};

TEST_P(ReadDataPath, GivesTheDataDirectory) {
  InTempDir here;
  writeFile("mods.d/m.conf", GetParam().content);
  const std::string& folder = GetParam().folder;
  // rfind with position 0 tests only the start of the string. "@modules/set/shape" makes
  // modules/set/shape a link to the folder "elsewhere".
  if (folder.rfind('@', 0) == 0) {
    if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
    fs::create_directories("elsewhere");
    fs::create_directories(fs::path(folder.substr(1)).parent_path());
    // The target is absolute because a relative one would be resolved from the link's own folder,
    // not from the working directory.
    fs::create_directory_symlink(fs::absolute("elsewhere"), folder.substr(1));
  } else if (!folder.empty()) {
    fs::create_directories(folder);
  }
  NarrowPath dir;
  // Old content shows that the result replaces what the buffer held. Without it, the cases that
  // expect an empty directory would also pass if nothing were written.
  dir.assign("stale");
  readDataPath(u"m.conf", dir);
  EXPECT_EQ(std::string(dir.c_str()), GetParam().expected);
}

// One long line that puts whatever follows it more than 12000 characters into the text.
const std::string padding(12000, 'x');

// The key counts only at the start of a line, in any letter case, and the first such line wins.
// The value loses its "./" and is cut at its last separator: "./modules/alpha/beta" gives
// "modules\alpha", and "./ab", with no separator left, gives an empty directory. With a folder of
// the full name in place, "./modules/set/shape" stays whole, but not when a space or a dot follows
// the name.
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

TEST_P(ReadDataPathFails, WithTheNoMatchError) {
  InTempDir here;
  writeFile("mods.d/m.conf", GetParam());
  NarrowPath dir;
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program and
  // dir here stays untouched.
  EXPECT_EXIT(readDataPath(u"m.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(messages::processFailed, messages::noDataPath));
}

// Texts with no usable key: a space before the equals sign, a value without its leading dot, a
// longer key, an indented key, or one behind other text on its line. The strings with a NUL need
// an explicit length, as a plain literal would end there: 4 + 1 + 13 = 18. In the last one the key
// does start a line, but after a NUL, and is still not found.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadDataPathFails,
    ::testing::Values(std::string(), std::string("[m]\nDataPath = ./x/\n"),
                      std::string("[m]\nDataPath=/x/\n"), std::string("[m]\nOldDataPath=./old/\n"),
                      std::string("[m]\n DataPath=./x/\n"), std::string("[m] DataPath=./x/\n"),
                      std::string("[m]\n\0DataPath=./x/\n", 18),
                      std::string("[m]\n\0", 5) + padding + "\nDataPath=./x/\n"));

TEST(ReadDataPath, AMissingFileEndsTheRun) {
  InTempDir here;
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u"gone.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(messages::processFailed, messages::cannotReadModsD));
}

TEST(ReadDataPath, AFailedReadCountsAsNoMatch) {
  InTempDir here;
  writeFile("mods.d/m.conf", "DataPath=./x/\n");
  FaultyLocalServices local;
  // The file is there and its line is good, so only the failed first read can cause the error. It
  // gives the no-match box, not the one for a file that is missing.
  local.failCall(LocalOp::readFile, 1);
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u"m.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(messages::processFailed, messages::noDataPath));
}

TEST(ReadDataPath, RefusesADataDirectoryTooLongForItsBuffer) {
  InTempDir here;
  // 8 + 300 = 308 characters. The box shows the value with the slashes of the file, without "./"
  // and the closing slash, whereas an accepted directory comes back with backslashes.
  const std::string longDir = "modules/" + std::string(300, 'd');
  writeFile("mods.d/m.conf", "DataPath=./" + longDir + "/\n");
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u"m.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(messages::processFailed,
                          std::string(messages::pathTooLong) + "modules/" + std::string(300, 'd')));
}

// At the edge: the longest directory the buffer holds (259 characters and
// its terminator) is taken whole, one more is refused, never cut.
TEST(ReadDataPath, TakesTheLongestDirectoryThatFitsAndRefusesOneMore) {
  InTempDir here;
  // The relative paths alone count, wherever the test runs.
  FaultyLocalServices local;
  local.pretendCurrentDirectoryLength(0);
  // 2 + 257 = 259 characters, and the closing slash written after it in the file does not count.
  const std::string fits = "m/" + std::string(NarrowPath::capacity - 3, 'd');
  ASSERT_EQ(fits.size(), 259u);
  writeFile("mods.d/m.conf", "DataPath=./" + fits + "/\n");
  NarrowPath dir;
  readDataPath(u"m.conf", dir);
  EXPECT_EQ(std::string(dir.c_str()), "m\\" + fits.substr(2));

  const std::string past = fits + "d";
  writeFile("mods.d/m.conf", "DataPath=./" + past + "/\n");
  EXPECT_EXIT(readDataPath(u"m.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(messages::processFailed, std::string(messages::pathTooLong) + past));
}

// "mods.d\\" and the name: 259 characters are a path, 260 are not.
TEST(ReadDataPath, TakesTheLongestConfigurationPathThatFitsAndRefusesOneMore) {
  InTempDir here;
  // The relative paths alone count, wherever the test runs.
  FaultyLocalServices local;
  local.pretendCurrentDirectoryLength(0);
  // 7 is the length of "mods.d\" and 5 that of ".conf", which leaves 247 for the letters. The name
  // has 252 characters, still short enough for file systems that allow 255 in one name.
  const std::string fits = std::string(259 - 7 - 5, 'n') + ".conf";
  writeFile("mods.d/" + fits, "DataPath=./x/\n");
  NarrowPath dir;
  readDataPath(u16(fits).c_str(), dir);
  EXPECT_EQ(std::string(dir.c_str()), "x");

  // No file of this name is written. The too-long box rather than the one for an unreadable file
  // shows that the length is checked before the file is opened.
  const std::string past = "n" + fits;
  EXPECT_EXIT(
      readDataPath(u16(past).c_str(), dir), ::testing::ExitedWithCode(errorExitStatus),
      boxOnStderr(messages::processFailed, std::string(messages::pathTooLong) + "mods.d\\" + past));
}

TEST(ReadDataPath, RefusesANameTooLongForItsBuffer) {
  InTempDir here;
  // The name alone has 260 characters, so it is refused whatever the current directory takes up.
  const std::string name = std::string(255, 'n') + ".conf";
  NarrowPath dir;
  EXPECT_EXIT(
      readDataPath(u16(name).c_str(), dir), ::testing::ExitedWithCode(errorExitStatus),
      boxOnStderr(messages::processFailed, std::string(messages::pathTooLong) + "mods.d\\" + name));
}

TEST(DeleteLocalTree, AMissingDirectoryDeletesNothing) {
  InTempDir here;
  // False stands for a missing directory as well as for a walk that stopped, so a caller cannot
  // tell the two apart by the result.
  EXPECT_FALSE(deleteTree("modules"));
}

TEST(DeleteLocalTree, RemovesAnEmptyDirectory) {
  InTempDir here;
  fs::create_directory("mods.d");
  EXPECT_TRUE(deleteTree("mods.d"));
  EXPECT_FALSE(fs::exists("mods.d"));
}

TEST(DeleteLocalTree, RemovesATreeOfSeveralLevels) {
  InTempDir here;
  for (const char* file : {"modules/a.dat", "modules/plain/b.dat", "modules/plain/atlas/c.dat",
                           "modules/plain/atlas/.hidden", "modules/indexed/d.idx"})
    writeFile(file, "data");
  fs::create_directories("modules/empty/deeper");
  EXPECT_TRUE(deleteTree("modules"));
  EXPECT_FALSE(fs::exists("modules"));
}

// Lists every directory with "." and ".." last, as some file systems do.
class DotsLast : public FaultyLocalServices {
 public:
  // Reads the whole listing through the base class, closes the real search and hands the entries
  // out again in the new order. There is one listing for the object: a search begun before another
  // has ended replaces it, so this suits a folder without subfolders.
  LocalHandle findFirstFile(const char* pattern, LocalFindData& entry) override {
    LocalHandle search = FaultyLocalServices::findFirstFile(pattern, entry);
    if (search == invalidLocalHandle) return search;
    // The first entry comes from findFirstFile itself and must be put in by hand, which also means
    // the listing is never empty at front().
    std::vector<LocalFindData> all{entry}, dots;
    while (FaultyLocalServices::findNextFile(search, entry) == FindStep::found)
      all.push_back(entry);
    FaultyLocalServices::findClose(search);
    listing.clear();
    for (const auto& e : all) (isDotEntry(e.name) ? dots : listing).push_back(e);
    listing.insert(listing.end(), dots.begin(), dots.end());
    entry = listing.front();
    // Entry 0 has just been handed out, so findNextFile goes on from 1.
    next = 1;
    return 1;
  }
  FindStep findNextFile(LocalHandle, LocalFindData& entry) override {
    if (next == listing.size()) return FindStep::noMoreFiles;
    entry = listing[next++];
    return FindStep::found;
  }
  // The real search was closed in findFirstFile, and the handle 1 given to the caller belongs to
  // no search of the base class.
  void findClose(LocalHandle) override {}

 private:
  std::vector<LocalFindData> listing;
  std::size_t next = 0;
};

TEST(DeleteLocalTree, ExaminesTheFirstListedEntryToo) {
  InTempDir here;
  writeFile("mods.d/only.conf", "x");
  // The first entry is now only.conf. A walk that took the first entry for "." and skipped it
  // would leave the file, and the folder could not be removed.
  DotsLast local;
  EXPECT_TRUE(deleteTree("mods.d"));
  EXPECT_FALSE(fs::exists("mods.d"));
}

// Whichever file the walk meets first cannot be deleted: nothing after it
// is tried, in its folder or in any other.
TEST(DeleteLocalTree, AFileThatCannotBeDeletedStopsTheWalk) {
  InTempDir here;
  for (const char* file : {"modules/plain/locked.dat", "modules/plain/other.dat",
                           "modules/indexed/third.dat", "modules/fourth.dat"})
    writeFile(file, "x");
  const std::vector<std::string> before = treeOf("modules");
  FaultyLocalServices local;
  local.failCall(LocalOp::deleteFile, 1);
  EXPECT_FALSE(deleteTree("modules"));
  EXPECT_EQ(treeOf("modules"), before);
  int deletes = 0;
  // The failed attempt is logged too, so one "delete " line means that nothing was tried after it.
  for (const std::string& call : local.log()) deletes += call.rfind("delete ", 0) == 0;
  EXPECT_EQ(deletes, 1);
}

TEST(DeleteLocalTree, AListingThatBreaksOffStopsTheWalk) {
  InTempDir here;
  writeFile("modules/a.dat", "x");
  FaultyLocalServices local;
  // A listing that fails is not a listing that ends: taking it for the end would treat a folder
  // read only in part as done.
  local.failCall(LocalOp::findNextFile, 1);
  EXPECT_FALSE(deleteTree("modules"));
  EXPECT_TRUE(fs::exists("modules"));
}

// A path that would not fit is refused, never passed over: the walk names
// it to its caller and stops there, with the entry still in place.
TEST(DeleteLocalTree, APathTooLongForItsBufferIsRefused) {
  InTempDir here;
  // The relative paths alone count, wherever the test runs.
  FaultyLocalServices local;
  local.pretendCurrentDirectoryLength(0);
  // The folder's path has 8 + 240 = 248 characters and fits, so the walk enters it. The file adds
  // a separator and 20 more, 269 in all, and is refused there.
  const std::string deep = "modules\\" + std::string(240, 'd');
  writeFile("modules/" + std::string(240, 'd') + "/" + std::string(20, 'f'), "x");
  std::vector<std::string> refused;
  // This callback returns, so the walk must stop by itself. Exactly one recorded refusal shows
  // that it does.
  const RefuseTooLong record = [&](const char* directory, const char* name) {
    refused.push_back(std::string(directory) + "|" + name);
  };
  EXPECT_FALSE(deleteTree("modules", record));
  EXPECT_EQ(refused, std::vector<std::string>{deep + "|" + std::string(20, 'f')});
  EXPECT_TRUE(fs::exists("modules/" + std::string(240, 'd') + "/" + std::string(20, 'f')));
}

TEST(DeleteLocalTree, ALinkIsRemovedWithoutTouchingWhatItPointsAt) {
  if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
  InTempDir here;
  writeFile("outside/keep.dat", "x");
  fs::create_directory("modules");
  fs::create_directory_symlink(fs::absolute("outside"), "modules/link");
  Cleanup cleanup;
  EXPECT_TRUE(deleteLocalTree("modules", noPathTooLong, cleanup));
  // At once: a link taken for something held would be tried again and again.
  EXPECT_EQ(cleanup.waited, 0u);
  EXPECT_STREQ(cleanup.stuck.c_str(), "");
  // symlink_status looks at the link itself, where exists would follow it to the folder outside.
  EXPECT_EQ(fs::symlink_status("modules/link").type(), fs::file_type::not_found);
  EXPECT_FALSE(fs::exists("modules"));
  EXPECT_EQ(readFile("outside/keep.dat"), "x");
}

struct BelowRootCase {
  const char* dataDirectory;
  bool below;
};

class LiesBelowLibraryRoot : public ::testing::TestWithParam<BelowRootCase> {};

TEST_P(LiesBelowLibraryRoot, RefusesWhatCouldReachBeyondAModulesOwnFolder) {
  EXPECT_EQ(liesBelowLibraryRoot(GetParam().dataDirectory), GetParam().below)
      << GetParam().dataDirectory;
}

// Only whole names count: "mods.data" and "..x" are allowed, while ".." between either kind of
// slash is not. mods.d is refused as the first name only, in any letter case, and also with
// trailing dots or spaces, which Windows drops from a name. A colon is refused because it can name
// a drive or a stream.
INSTANTIATE_TEST_SUITE_P(
    DataDirectories, LiesBelowLibraryRoot,
    ::testing::Values(BelowRootCase{"modules\\plain\\atlas", true},
                      BelowRootCase{"modules\\mods.d", true}, BelowRootCase{"mods.data", true},
                      BelowRootCase{"..x\\y", true}, BelowRootCase{"", false},
                      BelowRootCase{"\\modules", false}, BelowRootCase{"/modules", false},
                      BelowRootCase{"modules\\..\\x", false}, BelowRootCase{"a/../x", false},
                      BelowRootCase{"C:modules", false}, BelowRootCase{"x:stream", false},
                      BelowRootCase{"mods.d", false}, BelowRootCase{"MODS.D\\x", false},
                      BelowRootCase{"Mods.D/x", false}, BelowRootCase{"mods.d.", false},
                      BelowRootCase{"mods.d .\\x", false}));

}  // namespace
