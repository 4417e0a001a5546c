// Whole runs on devices in the states real handhelds are found in: folders
// that two modules share, a DataPath naming the configuration folder, empty
// and second libraries, no library at all, names outside ASCII, and the
// failures that must not leave anything half done.

#include <clocale>
#include <cstdio>

#include "tests/support/CallLog.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"
#include "transfer/boxes.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

class DeviceStates : public LibraryWithData {};

// A removed module r whose data folder may be one that a module k, which
// the download program put in its place, still uses.
struct SharedCase {
  const char* name;
  std::string removedPath;   // r's DataPath on the device
  std::string removedFile;   // r's data file, below dev/lib/
  std::string keptPath;      // k's DataPath
  std::string keptLocal;     // where the download program puts k's data
  std::string keptOnDevice;  // where k's data lands on the device, below dev/lib/
  bool goes;                 // whether r's data file goes: its folder cleared, or k's own
};

void PrintTo(const SharedCase& c, std::ostream* out) { *out << c.name; }

class SharedFolder : public LibraryWithData, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedFolder, IsClearedOnlyWhenNoModuleStillUsesIt) {
  const SharedCase& c = GetParam();
  writeFile(here.path() / "dev/lib/mods.d/r.conf", "[r]\nDataPath=" + c.removedPath + "\n");
  writeFile(here.path() / "dev/lib" / c.removedFile, "old");
  downloader("rm mods.d/r.conf\nmkdir -p '" + c.keptLocal + "'\necho new > '" + c.keptLocal +
             "/k.dat'\nprintf '[k]\\nDataPath=%s\\n' '" + c.keptPath + "' > mods.d/k.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");

  const Snapshot after = withoutDesk(state());
  EXPECT_EQ(after.count("dev/lib/mods.d/r.conf"), 0u);
  EXPECT_EQ(after.at("dev/lib/mods.d/k.conf"), "file [k]\nDataPath=" + c.keptPath + "\n");
  EXPECT_EQ(after.at("dev/lib/" + c.keptOnDevice + "/k.dat"), "file new\n");
  EXPECT_EQ(after.count("dev/lib/" + c.removedFile), c.goes ? 0u : 1u);
  for (const char* other : {"a", "b", "c"}) {
    const std::string data = "dev/lib/modules/plain/" + std::string(other) + "/" + other + ".dat";
    EXPECT_EQ(after.at(data), before.at(data));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFolder,
    // In the folder k names, k's new files are all that stay: r's goes with
    // the files k lacks, and k.dat shows that the folder was not cleared.
    ::testing::Values(
        SharedCase{"SameFolder", "./modules/plain/r/", "modules/plain/r/r.dat",
                   "./modules/plain/r/", "modules/plain/r", "modules/plain/r", true},
        SharedCase{"SameFolderInOtherLetters", "./modules/plain/r/", "modules/plain/r/r.dat",
                   "./MODULES/Plain/R/", "MODULES/Plain/R", "modules/plain/r", true},
        SharedCase{"SameFolderWithBackslashes", "./modules/plain/r/", "modules/plain/r/r.dat",
                   ".\\modules\\plain\\r\\", "modules/plain/r", "modules/plain/r", true},
        SharedCase{"SameFolderAsAFilePrefix", "./modules/plain/r/body", "modules/plain/r/body.dat",
                   "./modules/plain/r/", "modules/plain/r", "modules/plain/r", true},
        SharedCase{"RemovedFolderAroundTheKeptOne", "./modules/plain/", "modules/plain/top.dat",
                   "./modules/plain/r/", "modules/plain/r", "modules/plain/r", false},
        SharedCase{"RemovedFolderInsideTheKeptOne", "./modules/plain/r/sub/",
                   "modules/plain/r/sub/r.dat", "./modules/plain/r/", "modules/plain/r",
                   "modules/plain/r", false},
        SharedCase{"FoldersThatOnlyShareAPrefix", "./modules/plain/rr/", "modules/plain/rr/r.dat",
                   "./modules/plain/r/", "modules/plain/r", "modules/plain/r", true}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.name); });

// A kept module that has not been downloaded again still uses its folder.
TEST_F(DeviceStates, AFolderOfAModuleLeftAsItWasIsNeverCleared) {
  writeFile(here.path() / "dev/lib/mods.d/r.conf", "[r]\nDataPath=./modules/plain/a/\n");
  downloader("rm mods.d/r.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, {{"dev/lib/mods.d/r.conf", ""}})));
}

// The configuration folder is never a module's data: a module naming it is
// neither sent nor cleared, and every other configuration file stays.
class ConfigurationFolderAsData : public LibraryWithData,
                                  public ::testing::WithParamInterface<std::string> {};

TEST_P(ConfigurationFolderAsData, IsNeitherSentNorCleared) {
  writeFile(here.path() / "dev/lib/mods.d/z.conf", "[z]\nDataPath=" + GetParam() + "\n");
  writeFile(here.path() / "dev/lib/mods.d/x/inner.conf", "x");
  downloader(
      "rm mods.d/z.conf\nmkdir -p mods.d/x\necho y > mods.d/x/y.dat\n"
      "printf '[y]\\nDataPath=%s\\n' '" +
      GetParam() + "' > mods.d/y.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, {{"dev/lib/mods.d/z.conf", ""}})));
}

INSTANTIATE_TEST_SUITE_P(DataPaths, ConfigurationFolderAsData,
                         ::testing::Values("./mods.d/", "./MODS.D/", "./mods.d/x/", "./Mods.D/x/",
                                           "./mods.d./", ".\\mods.d\\"));

// An empty configuration folder marks a library: the first module goes
// there, not to the top of the device where the reader never looks.
TEST_F(DeviceStates, AnEmptyLibraryGetsTheFirstModule) {
  fs::remove_all(here.path() / "dev/lib");
  fs::create_directories(here.path() / "dev/Storage Card/shelf/mods.d");
  writeFile(here.path() / "dev/My Documents/notes.txt", "n");
  downloader(
      "mkdir -p modules/notes/n\necho n > modules/notes/n/n.dat\n"
      "printf '[n]\\nDataPath=./modules/notes/n/\\n' > mods.d/n.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  const std::string card = "dev/Storage Card/shelf/";
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(
                before, {{card + "mods.d/n.conf", "file [n]\nDataPath=./modules/notes/n/\n"},
                         {card + "modules", "directory"},
                         {card + "modules/notes", "directory"},
                         {card + "modules/notes/n", "directory"},
                         {card + "modules/notes/n/n.dat", "file n\n"}})));
}

// A library that holds modules wins over an empty one, wherever the walk
// comes upon the empty one.
class EmptyAndFullLibraries : public LibraryWithData,
                              public ::testing::WithParamInterface<std::string> {};

TEST_P(EmptyAndFullLibraries, TheNewModuleJoinsTheFullOne) {
  fs::create_directories(here.path() / "dev" / GetParam() / "mods.d");
  downloader(
      "mkdir -p modules/notes/n\necho n > modules/notes/n/n.dat\n"
      "printf '[n]\\nDataPath=./modules/notes/n/\\n' > mods.d/n.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/notes/n/n.dat"), "n\n");
  EXPECT_TRUE(fs::exists(here.path() / "dev/lib/mods.d/n.conf"));
  EXPECT_EQ(treeOf(here.path() / "dev" / GetParam()), std::vector<std::string>{"mods.d/"});
}

INSTANTIATE_TEST_SUITE_P(Places, EmptyAndFullLibraries,
                         ::testing::Values("a-first", "z-last", "lib/modules/plain/deep"));

// A library in the device's memory and another on its storage card: each
// module is removed from, and sent back to, the library it came from.
TEST_F(DeviceStates, TwoLibrariesEachKeepTheirOwnModules) {
  const std::string memory = "dev/My Documents/";
  for (const char* name : {"m", "u", "s"}) {
    writeFile(here.path() / (memory + "mods.d/" + name + ".conf"),
              "[" + std::string(name) + "]\nDataPath=./modules/plain/" + name + "/\n");
    writeFile(here.path() / (memory + "modules/plain/" + name + "/" + name + ".dat"), name);
  }
  module("s");
  downloader(
      "rm mods.d/m.conf mods.d/b.conf mods.d/s.conf\n"
      "echo new > modules/plain/u/u.dat 2>/dev/null || { mkdir -p modules/plain/u; "
      "echo new > modules/plain/u/u.dat; }\n"
      "mkdir -p modules/plain/c\necho new > modules/plain/c/c.dat\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(before, {{memory + "mods.d/m.conf", ""},
                                         {memory + "modules/plain/m", ""},
                                         {memory + "modules/plain/m/m.dat", ""},
                                         {memory + "mods.d/s.conf", ""},
                                         {memory + "modules/plain/s", ""},
                                         {memory + "modules/plain/s/s.dat", ""},
                                         {memory + "modules/plain/u/u.dat", "file new\n"},
                                         {"dev/lib/mods.d/b.conf", ""},
                                         {"dev/lib/modules/plain/b", ""},
                                         {"dev/lib/modules/plain/b/b.dat", ""},
                                         {"dev/lib/mods.d/s.conf", ""},
                                         {"dev/lib/modules/plain/s", ""},
                                         {"dev/lib/modules/plain/s/s.dat", ""},
                                         {"dev/lib/modules/plain/c/c.dat", "file new\n"}})));
}

const FaultyDevice* deviceToShow = nullptr;

// Writes every path the device was given to stderr as the process ends.
void showDeviceCallsAtExit(const FaultyDevice& device) {
  deviceToShow = &device;
  std::atexit([] {
    for (const std::string& call : callsOtherThan(deviceToShow->log(), {"free"}))
      std::fprintf(stderr, "%s\n", call.c_str());
  });
}

// One module under names that differ in letter case, one in each library
// (two files in the working library where the desktop tells case apart):
// removing it takes it out of both, once.
TEST_F(DeviceStates, AModuleRemovedUnderTwoCasesOfItsNameGoesFromBothLibraries) {
  writeFile(here.path() / "dev/card/mods.d/Q.conf", "[Q]\nDataPath=./modules/plain/q/\n");
  writeFile(here.path() / "dev/card/modules/plain/q/q.dat", "q");
  module("q");
  downloader("rm -f mods.d/q.conf mods.d/Q.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(before, {{"dev/card/mods.d/Q.conf", ""},
                                         {"dev/card/modules/plain/q", ""},
                                         {"dev/card/modules/plain/q/q.dat", ""},
                                         {"dev/lib/mods.d/q.conf", ""},
                                         {"dev/lib/modules/plain/q", ""},
                                         {"dev/lib/modules/plain/q/q.dat", ""}})));
}

// Without a library every path the run gives the device is absolute: the
// new library is made at the top of the device, which always exists, and
// the folders below it that the run chose are made.
TEST_F(DeviceStates, ADeviceWithoutALibraryIsGivenAbsolutePaths) {
  fs::remove_all(here.path() / "dev/lib");
  writeFile(here.path() / "dev/memo.txt", "m");
  downloader(
      "mkdir -p modules/notes/n\necho n > modules/notes/n/n.dat\n"
      "printf '[n]\\nDataPath=./modules/notes/n/\\n' > mods.d/n.conf\n");
  EXPECT_EXIT(
      {
        showDeviceCallsAtExit(faulty);
        run();
      },
      ExitedWithCode(0),
      "^(list \\\\[^\n]*\n)+(mkdir|delete|open|create|list) \\\\[^\n]*\n"
      "((mkdir|delete|open|create|list) \\\\[^\n]*\n)*$");
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"),
            (Snapshot{{"dev/memo.txt", "file m"},
                      {"dev/mods.d", "directory"},
                      {"dev/mods.d/n.conf", "file [n]\nDataPath=./modules/notes/n/\n"},
                      {"dev/modules", "directory"},
                      {"dev/modules/notes", "directory"},
                      {"dev/modules/notes/n", "directory"},
                      {"dev/modules/notes/n/n.dat", "file n\n"}}));
}

// Names outside ASCII are one module in any letter case, as the device has it.
TEST_F(DeviceStates, ARenameThatOnlyChangesTheCaseOfAnAccentedLetterKeepsTheModule) {
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::string small = "\xc3\xa9t\xc3\xa9";    // été
  const std::string capital = "\xc3\x89T\xc3\x89";  // ÉTÉ
  writeFile(here.path() / ("dev/lib/mods.d/" + small + ".conf"),
            "DataPath=./modules/plain/" + small + "/\n");
  writeFile(here.path() / ("dev/lib/modules/plain/" + small + "/e.dat"), "e");
  downloader("mv mods.d/" + small + ".conf mods.d/" + capital + ".conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
}

// DataPath written with backslashes names the same folder as with slashes,
// both for sending and for removing.
TEST_F(DeviceStates, ADataPathWrittenWithBackslashesIsSentAndCleared) {
  writeFile(here.path() / "dev/lib/mods.d/v.conf", "[v]\nDataPath=.\\modules\\plain\\v\\\n");
  writeFile(here.path() / "dev/lib/modules/plain/v/v.dat", "v");
  downloader(
      "rm mods.d/v.conf\nmkdir -p modules/plain/w\necho w > modules/plain/w/w.dat\n"
      "printf '[w]\\nDataPath=.\\\\modules\\\\plain\\\\w\\\\\\n' > mods.d/w.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(
                before, {{"dev/lib/mods.d/v.conf", ""},
                         {"dev/lib/modules/plain/v", ""},
                         {"dev/lib/modules/plain/v/v.dat", ""},
                         {"dev/lib/mods.d/w.conf", "file [w]\nDataPath=.\\modules\\plain\\w\\\n"},
                         {"dev/lib/modules/plain/w", "directory"},
                         {"dev/lib/modules/plain/w/w.dat", "file w\n"}})));
}

}  // namespace
