// Whole runs of updates: the module's folder on the device holds the new
// version's files alone, a folder it moved away from goes, and what another
// module names stays. Then the library taken away during a run, and a
// removal the device refuses.

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// The device before the run: a, b and c with one data file each (Hostile),
// and `setup`'s additions; the download program's script; what changes.
struct UpdateCase {
  const char* name;
  Snapshot setup;  // below the test's folder, as changed() takes them
  std::string download;
  Snapshot deviceChanges;
};

void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

class Update : public Hostile, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(Update, LeavesTheNewVersionAloneInItsFolder) {
  const UpdateCase& c = GetParam();
  for (const auto& [path, content] : c.setup) writeFile(here.path() / path, content);
  downloader(c.download);
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, c.deviceChanges)));
}

const std::string newA = "mkdir -p modules/plain/a\necho new > modules/plain/a/new.dat\n";
const std::string aOld = "dev/lib/modules/plain/a/a.dat";

// a.conf written anew with DataPath `value`, its one file new.dat in `folder`.
std::string movedA(const std::string& value, const std::string& folder) {
  return "mkdir -p '" + folder + "'\necho new > '" + folder +
         "/new.dat'\nprintf '[a]\\nDataPath=" + value + "\\n' > mods.d/a.conf\n";
}

std::string conf(const std::string& name, const std::string& value) {
  return "file [" + name + "]\nDataPath=" + value + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Update,
    ::testing::Values(UpdateCase{"AFileTheNewVersionLacksGoes",
                                 {{"dev/lib/modules/plain/a/a.idx", "old index"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"},
                                  {aOld, ""},
                                  {"dev/lib/modules/plain/a/a.idx", ""}}},
                      UpdateCase{"AFileOfBothVersionsIsReplaced",
                                 {},
                                 "mkdir -p modules/plain/a\necho two > modules/plain/a/a.dat\n",
                                 {{aOld, "file two\n"}}},
                      UpdateCase{"AFileInOtherLettersIsTheSameFile",
                                 {},
                                 "mkdir -p modules/plain/a\necho two > modules/plain/a/A.DAT\n",
                                 {{aOld, "file two\n"}}},
                      UpdateCase{"FoldersInsideStay",
                                 {{"dev/lib/modules/plain/a/inner/x.dat", "x"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}, {aOld, ""}}},
                      UpdateCase{"AFolderAnotherModuleSharesKeepsItsFiles",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./MODULES/plain/A/\n"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}}},
                      UpdateCase{"AFolderAnotherModuleNamesAsAPrefixKeepsItsFiles",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/a/s\n"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}}},
                      UpdateCase{
                          "AFolderHoldingAnotherModulesFolderKeepsItsFiles",
                          {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/a/s/\n"}},
                          newA,
                          {{"dev/lib/modules/plain/a/new.dat", "file new\n"}}},
                      UpdateCase{"AFolderInsideAnotherModulesFolderKeepsItsFiles",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/\n"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}}},
                      UpdateCase{"AFolderOnlySharingAPrefixOfItsNameIsNoOnesElse",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/aa/\n"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}, {aOld, ""}}},
                      UpdateCase{"AMovedFolderGoes",
                                 {},
                                 movedA("./modules/moved/a/", "modules/moved/a"),
                                 {{"dev/lib/mods.d/a.conf", conf("a", "./modules/moved/a/")},
                                  {"dev/lib/modules/moved", "directory"},
                                  {"dev/lib/modules/moved/a", "directory"},
                                  {"dev/lib/modules/moved/a/new.dat", "file new\n"},
                                  {"dev/lib/modules/plain/a", ""},
                                  {aOld, ""}}},
                      UpdateCase{"AMovedFolderAnotherModuleNamesStays",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/a/\n"}},
                                 movedA("./modules/moved/a/", "modules/moved/a"),
                                 {{"dev/lib/mods.d/a.conf", conf("a", "./modules/moved/a/")},
                                  {"dev/lib/modules/moved", "directory"},
                                  {"dev/lib/modules/moved/a", "directory"},
                                  {"dev/lib/modules/moved/a/new.dat", "file new\n"}}},
                      UpdateCase{"AFolderMovedIntoItsOldOneLeavesTheOldFilesBehindItOnly",
                                 {},
                                 movedA("./modules/plain/a/v2/", "modules/plain/a/v2"),
                                 {{"dev/lib/mods.d/a.conf", conf("a", "./modules/plain/a/v2/")},
                                  {"dev/lib/modules/plain/a/v2", "directory"},
                                  {"dev/lib/modules/plain/a/v2/new.dat", "file new\n"},
                                  {aOld, ""}}},
                      UpdateCase{"AFolderMovedOnlyInItsLettersIsTheSameFolder",
                                 {},
                                 movedA("./MODULES/Plain/A/", "MODULES/Plain/A"),
                                 {{"dev/lib/mods.d/a.conf", conf("a", "./MODULES/Plain/A/")},
                                  {"dev/lib/modules/plain/a/new.dat", "file new\n"},
                                  {aOld, ""}}},
                      UpdateCase{"AModuleNotDownloadedAgainKeepsItsFolder",
                                 {},
                                 "printf '[a]\\nDataPath=./modules/moved/a/\\n' > mods.d/a.conf\n",
                                 {}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// The library's card taken out while the download program runs: its folder
// gone, or left empty as an unmounted card leaves its mount point. The run
// ends in a box and makes nothing anywhere, the library's root least of all.
struct GoneCase {
  const char* name;
  std::string takeAway;  // run in the desktop folder, after the download
  std::string box;
  Snapshot device;  // what the device folder holds afterwards
};

void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class LibraryGone : public Hostile, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(LibraryGone, EndsInABoxWithNothingWrittenElsewhere) {
  downloader(newA + GetParam().takeAway);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), GetParam().box);
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), GetParam().device);
  EXPECT_EQ(snapshotOf(here.path() / "outside", "outside/"),
            (Snapshot{{"outside/secret.conf", "file DataPath=./modules/plain/a/\n"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cards, LibraryGone,
    ::testing::Values(GoneCase{"RootGone", "rm -r ../dev/lib\n", box::cannotList, {}},
                      GoneCase{"RootLeftEmpty",
                               "rm -r ../dev/lib/mods.d ../dev/lib/modules\n",
                               box::cannotWriteDevice,
                               {{"dev/lib", "directory"}}},
                      GoneCase{"ConfigurationFolderGone",
                               "rm -r ../dev/lib/mods.d\n",
                               box::cannotWriteDevice,
                               {{"dev/lib", "directory"},
                                {"dev/lib/modules", "directory"},
                                {"dev/lib/modules/plain", "directory"},
                                {"dev/lib/modules/plain/a", "directory"},
                                {"dev/lib/modules/plain/a/a.dat", "file a"},
                                {"dev/lib/modules/plain/b", "directory"},
                                {"dev/lib/modules/plain/b/b.dat", "file b"},
                                {"dev/lib/modules/plain/c", "directory"},
                                {"dev/lib/modules/plain/c/c.dat", "file c"}}}),
    [](const ::testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

class CardPulled : public Hostile {};

// The card pulled after the run found its library there, as the first
// folder of a module is made: nothing is made in its place.
TEST_F(CardPulled, ALibraryGoneAfterItsCheckGetsNoFolderMadeAgain) {
  faulty.atCall(DeviceOp::createDirectory, 1, [this] { fs::remove_all(here.path() / "dev/lib"); });
  downloader(newA);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), box::cannotWriteDevice);
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), Snapshot{});
}

// Its configuration folder gone while the data went up: the configuration
// is not sent into a folder made again.
TEST_F(CardPulled, AConfigurationFolderGoneDuringTheUploadIsNotMadeAgain) {
  faulty.atCall(DeviceOp::writeFile, 1, [this] { fs::remove_all(here.path() / "dev/lib/mods.d"); });
  downloader(newA);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), box::cannotWriteDevice);
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/mods.d"));
}

class UpdateOfTheLibrary : public Hostile {};

// A module whose configuration named no data directory before had no
// folder to leave: nothing at the library's top goes.
TEST_F(UpdateOfTheLibrary, AModuleWithoutADataPathBeforeLeavesNoFolder) {
  for (const char* name : {"b", "c"})
    fs::remove(here.path() / "dev/lib/mods.d" / (std::string(name) + ".conf"));
  writeFile(here.path() / "dev/lib/mods.d/a.conf", "[a]\nVersion=1\n");
  writeFile(here.path() / "dev/lib/readme.txt", "kept");
  downloader(newA + "printf '[a]\\nDataPath=./modules/plain/a/\\n' > mods.d/a.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "dev/lib/readme.txt"), "kept");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/a/new.dat"), "new\n");
}

class RemovalRefused : public Hostile {};

// A card that refuses to delete the configuration of a removed module (it is
// write-protected) leaves the module listed: the box names it. Its data
// files are deleted as far as the card lets them.
TEST_F(RemovalRefused, ARemovalTheDeviceRefusesEndsInABoxNamingTheModule) {
  faulty.failPath(DeviceOp::deleteFile, "b.conf");
  downloader("rm mods.d/b.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), box::cannotRemove("b"));
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(
                before, {{"dev/lib/modules/plain/b", ""}, {"dev/lib/modules/plain/b/b.dat", ""}})));
}

TEST_F(RemovalRefused, DataFilesTheDeviceKeepsInARemovalAreBestEffort) {
  faulty.failPath(DeviceOp::deleteFile, "b.dat");
  downloader("rm mods.d/b.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, {{"dev/lib/mods.d/b.conf", ""}})));
}

}  // namespace
