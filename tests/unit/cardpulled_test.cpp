// Whole runs whose library is taken away during the run, as a card is
// pulled, or whose card is not mounted or fills up: the run ends in a box,
// nothing is made in the library's place and no file is left cut short.

#include <functional>
#include <optional>

#include "platform/FolderDevice.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/SmallCard.h"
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

class LibraryGone : public LibraryWithData, public ::testing::WithParamInterface<GoneCase> {};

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
        GoneCase{"RootGone", "rm -r ../dev/lib\n", boxOnStderr(boxes::cannotListDevice), {}},
        GoneCase{"RootLeftEmpty",
                 "rm -r ../dev/lib/mods.d ../dev/lib/modules ../dev/lib/ZMInstallMGR.run\n",
                 boxOnStderr(boxes::cannotWriteDevice),
                 {{"dev/lib", "directory"}}},
        GoneCase{"ConfigurationFolderGone",
                 "rm -r ../dev/lib/mods.d ../dev/lib/ZMInstallMGR.run\n",
                 boxOnStderr(boxes::cannotWriteDevice),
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

class CardPulled : public LibraryWithData {};

// The card pulled after the run found its library there, as the first
// folder of a module is made (a new module's: the folders the walk listed
// are not made again): nothing is made in its place.
TEST_F(CardPulled, ALibraryGoneAfterItsCheckGetsNoFolderMadeAgain) {
  faulty.atCall(DeviceOp::createDirectory, 1, [this] { fs::remove_all(here.path() / "dev/lib"); });
  downloader(
      "mkdir -p modules/plain/n\necho n > modules/plain/n/n.dat\n"
      "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), Snapshot{});
}

// Its configuration folder gone while the data went up: the configuration
// is not sent into a folder made again.
TEST_F(CardPulled, AConfigurationFolderGoneDuringTheUploadIsNotMadeAgain) {
  faulty.atCall(DeviceOp::writeFile, 2, [this] { fs::remove_all(here.path() / "dev/lib/mods.d"); });
  downloader(newA);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/mods.d"));
}

// The device folder is the mount point of a card that is not mounted: the
// run ends at the connection, the download program never opens and nothing
// is made on the desktop's disk in the card's place.
TEST_F(CardPulled, AnUnmountedCardEndsTheRunBeforeTheDownloadProgram) {
  fs::create_directory(here.path() / "card");
  setenv(deviceFolderVariable, (here.path() / "card").c_str(), 1);
  downloader("touch ../downloader-started\n" + newA);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus),
              "is empty and no card is mounted there\n" + boxOnStderr(boxes::noAnswer));
  EXPECT_FALSE(fs::exists(here.path() / "downloader-started"));
  EXPECT_EQ(treeOf(here.path() / "card"), std::vector<std::string>{});
  EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
}

// The run, sending the new module n, ends with the box of a device that
// cannot be written, and the device holds what it held before but for the
// run's mark, which stays for the next start, and n's folder made for it.
void expectNWithdrawn(const fs::path& device, const std::function<void()>& run) {
  const Snapshot before = snapshotOf(device, "dev/");
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  Snapshot after = withoutRunMark(snapshotOf(device, "dev/"));
  after.erase("dev/lib/modules/plain/n");
  EXPECT_EQ(after, before);
}

// A module whose files go up in turn, the second failing: each of its files
// sent before is taken off the device too, whichever goes first.
class UploadFailing : public LibraryWithData, public ::testing::WithParamInterface<const char*> {};

TEST_P(UploadFailing, TakesTheModulesFilesSentBeforeOffTheDevice) {
  faulty.failPath(DeviceOp::writeFile, GetParam());
  downloader(
      "mkdir -p modules/plain/n\necho first > modules/plain/n/first.dat\n"
      "echo second > modules/plain/n/second.dat\n"
      "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n");
  expectNWithdrawn(here.path() / "dev", [this] { run(); });
}

INSTANTIATE_TEST_SUITE_P(Files, UploadFailing, ::testing::Values("first.dat", "second.dat"));

// A card that fills up while a new module goes up: the file on its way is
// not left cut short, and no file of the module stays to take the room.
TEST_F(CardPulled, ACardThatFillsUpKeepsNoFileOfTheNewModule) {
  std::optional<SmallCard> card;
  {
    const fs::path kept = here.path() / "kept";
    fs::rename(here.path() / "dev", kept);
    card.emplace(here.path() / "dev", "3700k");
    if (!card->mounted()) GTEST_SKIP() << card->failure();
    fs::copy(kept, here.path() / "dev", fs::copy_options::recursive);
  }
  const std::uintmax_t room = fs::space(here.path() / "dev").available;
  ASSERT_GT(room, 300000u);
  writeFile(here.path() / "dev/My Documents/photos.dat", std::string(room - 150000, 'p'));
  downloader(
      "mkdir -p modules/plain/n\nhead -c 20000 /dev/urandom > modules/plain/n/index.dat\n"
      "head -c 200000 /dev/urandom > modules/plain/n/text.dat\n"
      "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n");
  expectNWithdrawn(here.path() / "dev", [this] { run(); });
}

}  // namespace
