// Whole runs whose library is taken away during the run, as a card is
// pulled: the run ends in a box and nothing is made in the library's place.

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

const std::string newA = "mkdir -p modules/plain/a\necho new > modules/plain/a/new.dat\n";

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
    ::testing::Values(
        GoneCase{"RootGone", "rm -r ../dev/lib\n", box::cannotList, {}},
        GoneCase{"RootLeftEmpty",
                 "rm -r ../dev/lib/mods.d ../dev/lib/modules ../dev/lib/ZMInstallMGR.run\n",
                 box::cannotWriteDevice,
                 {{"dev/lib", "directory"}}},
        GoneCase{"ConfigurationFolderGone",
                 "rm -r ../dev/lib/mods.d ../dev/lib/ZMInstallMGR.run\n",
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
  faulty.atCall(DeviceOp::writeFile, 2, [this] { fs::remove_all(here.path() / "dev/lib/mods.d"); });
  downloader(newA);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), box::cannotWriteDevice);
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/mods.d"));
}

}  // namespace
