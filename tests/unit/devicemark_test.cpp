// The mark each run leaves on the device it works on: written before the
// download program as the run's first write, read back by a start that
// finishes a run, deleted last by a complete run.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Each download program notes that it started.
const std::string changesOnce = ": > ../started\n" + updatesRemovesAndAddsOnce;

class DeviceMark : public Install {
 public:
  void SetUp() override {
    Install::SetUp();
    downloader(changesOnce);
  }
  fs::path at(const std::string& path) const { return here.path() / path; }
  Snapshot deviceNow() const { return snapshotOf(at("dev"), "dev/"); }
  Snapshot deskNow() const { return snapshotOf(at("desk"), "desk/"); }
  // True when the device holds a mark anywhere.
  bool marked() const {
    for (const auto& [path, what] : deviceNow())
      if (isRunMark(path)) return true;
    return false;
  }
};

// Where a first start breaks off after the download program started.
struct Break {
  const char* name;
  std::function<void(DeviceMark&)> arrange;
  int status;
};

void PrintTo(const Break& cut, std::ostream* out) { *out << cut.name; }

// What the other handheld holds where the first one had its mark.
struct OtherMark {
  const char* name;
  const char* path;  // below the device folder; none when null
  std::string content;
};

void PrintTo(const OtherMark& mark, std::ostream* out) { *out << mark.name; }

class OnAnotherDevice : public DeviceMark,
                        public ::testing::WithParamInterface<std::tuple<Break, OtherMark>> {};

// The household's other handheld, its library of the same layout holding
// versions of its own: the second start changes nothing on it nor in the
// working library, and the first device, connected again, is finished.
TEST_P(OnAnotherDevice, ChangesNothingAndTheFirstDeviceIsFinishedLater) {
  const auto& [cut, mark] = GetParam();
  EXPECT_EXIT(
      {
        cut.arrange(*this);
        run();
      },
      ExitedWithCode(cut.status), "");
  fs::rename(at("dev"), at("first"));
  writeFile(at("dev/lib/mods.d/a.conf"), "[a]\nDataPath=./modules/plain/a/\nVersion=7\n");
  writeFile(at("dev/lib/mods.d/b.conf"), "[b]\nDataPath=./modules/plain/b/\n");
  writeFile(at("dev/lib/mods.d/c.conf"), "[c]\nDataPath=./modules/plain/c/\n");
  writeFile(at("dev/lib/modules/plain/a/a.dat"), "the other's a");
  writeFile(at("dev/lib/modules/plain/b/b.dat"), "the other's b");
  if (mark.path != nullptr) writeFile(at(mark.path), mark.content);
  const Snapshot other = deviceNow();
  const Snapshot desk = deskNow();
  fs::remove(at("started"));

  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::anotherDevice));
  EXPECT_EQ(deviceNow(), other);
  EXPECT_EQ(deskNow(), desk);
  EXPECT_FALSE(fs::exists(at("started")));

  fs::rename(at("dev"), at("other"));
  fs::rename(at("first"), at("dev"));
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(treeOf(at("desk")), std::vector<std::string>{"InstallManager.exe"});
  EXPECT_EQ(treeOf(at("dev")),
            (std::vector<std::string>{
                "lib/", "lib/mods.d/", "lib/mods.d/a.conf", "lib/mods.d/c.conf",
                "lib/mods.d/n.conf", "lib/modules/", "lib/modules/plain/", "lib/modules/plain/a/",
                "lib/modules/plain/a/a.dat", "lib/modules/plain/n/", "lib/modules/plain/n/n.dat"}));
  EXPECT_EQ(readFile(at("dev/lib/modules/plain/a/a.dat")), "new a\n");
}

INSTANTIATE_TEST_SUITE_P(
    Handhelds, OnAnotherDevice,
    ::testing::Combine(
        ::testing::Values(Break{"SendingA",
                                [](DeviceMark& t) { t.faulty.failCall(DeviceOp::writeFile, 3); },
                                errorExitStatus},
                          Break{"TheDownloaderCrashed",
                                [](DeviceMark& t) { t.local.failCall(LocalOp::waitForProcess, 1); },
                                errorExitStatus},
                          // Killed between the removal of b's data and of its
                          // configuration: a's configuration went before it
                          // was sent, n's was not listed.
                          Break{"Removing",
                                [](DeviceMark& t) {
                                  t.faulty.atCall(DeviceOp::deleteFile, 4, [] { std::_Exit(9); });
                                },
                                9}),
        ::testing::Values(OtherMark{"NoMark", nullptr, ""},
                          OtherMark{"AMarkOfItsOwn", "dev/lib/ZMInstallMGR.run",
                                    "0123456789abcdef0123456789abcdef"},
                          OtherMark{"TheIdAndMore", "dev/lib/ZMInstallMGR.run",
                                    std::string(DeviceMark::runId) + "\n"},
                          OtherMark{"TheIdCutShort", "dev/lib/ZMInstallMGR.run",
                                    std::string(DeviceMark::runId).substr(1)},
                          OtherMark{"TheIdInAnotherFolder", "dev/ZMInstallMGR.run",
                                    DeviceMark::runId})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// A card that cannot be written gets its box at the run's first write, the
// mark, before the download program starts: nothing is downloaded, nothing
// recorded, and the device keeps every byte.
struct Unwritable {
  const char* name;
  std::function<void(FaultyDevice&)> arrange;
};

void PrintTo(const Unwritable& c, std::ostream* out) { *out << c.name; }

class UnwritableCard : public DeviceMark, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(UnwritableCard, GetsItsBoxBeforeTheDownloadProgram) {
  const Snapshot before = deviceNow();
  EXPECT_EXIT(
      {
        GetParam().arrange(faulty);
        run();
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  EXPECT_FALSE(fs::exists(at("started")));
  EXPECT_FALSE(fs::exists(at("desk/modules/ZMInstallMGR.record")));
  EXPECT_EQ(deviceNow(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, UnwritableCard,
    ::testing::Values(
        Unwritable{"CannotBeOpened",
                   [](FaultyDevice& d) { d.failPath(DeviceOp::openFile, "ZMInstallMGR.run"); }},
        Unwritable{"FirstWriteFails", [](FaultyDevice& d) { d.failCall(DeviceOp::writeFile, 1); }},
        Unwritable{"FirstWriteShort", [](FaultyDevice& d) { d.shortenWrites(1); }},
        Unwritable{"ItsCloseFails", [](FaultyDevice& d) { d.failClosePath("ZMInstallMGR.run"); }}),
    [](const ::testing::TestParamInfo<Unwritable>& info) { return std::string(info.param.name); });

// A desktop that gives no random bytes for the run's id: the box, before
// the device is written or the download program started.
TEST_F(DeviceMark, WithoutRandomBytesTheRunEndsBeforeItMarksTheDevice) {
  const Snapshot before = deviceNow();
  EXPECT_EXIT(
      {
        useRandomSource([](unsigned char*, std::size_t) { return false; });
        run();
      },
      ExitedWithCode(errorExitStatus),
      boxOnStderr(boxes::unexpectedFailure, "the desktop gave no random bytes for the run's id"));
  EXPECT_FALSE(fs::exists(at("started")));
  EXPECT_EQ(deviceNow(), before);
}

// The same with a card mounted read-only: a file system of its own, made
// read-only after the library was put on it.
class ReadOnlyCard : public DeviceMark {
 public:
  void SetUp() override {
    DeviceMark::SetUp();
    fs::rename(at("dev/lib"), at("lib-copy"));
    fs::create_directory(at("dev/lib"));
    if (mount("card", at("dev/lib").c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "cannot mount a file system here";
    mounted = true;
    fs::copy(at("lib-copy"), at("dev/lib"), fs::copy_options::recursive);
    ASSERT_EQ(mount("card", at("dev/lib").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  }
  void TearDown() override {
    if (mounted) umount(at("dev/lib").c_str());
    DeviceMark::TearDown();
  }
  bool mounted = false;
};

TEST_F(ReadOnlyCard, GetsItsBoxBeforeTheDownloadProgram) {
  const Snapshot before = deviceNow();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  EXPECT_FALSE(fs::exists(at("started")));
  EXPECT_EQ(deviceNow(), before);
}

// While the download program runs, the mark lies in the root of the library
// the run writes to, beside mods.d, or at the device's top where the new
// library will be; a complete run leaves none, one of an earlier run that
// broke off before its record included.
struct Place {
  const char* name;
  const char* library;      // below the device folder, ending in "/"; "" for the top
  const char* earlierMark;  // what a run that broke off left there; none when null
};

void PrintTo(const Place& p, std::ostream* out) { *out << p.name; }

class WhereTheMarkLies : public DeviceMark, public ::testing::WithParamInterface<Place> {};

TEST_P(WhereTheMarkLies, BesideModsDWhileTheDownloadProgramRuns) {
  const std::string library = GetParam().library;
  // A device without a library holds something all the same: an empty
  // folder is where no card is mounted.
  if (library.empty()) {
    fs::remove_all(at("dev/lib"));
    writeFile(at("dev/memo.txt"), "memo");
  }
  if (GetParam().earlierMark != nullptr)
    writeFile(at("dev/" + library + "ZMInstallMGR.run"), GetParam().earlierMark);
  downloader("cat ../dev/" + library + "ZMInstallMGR.run > ../mark-seen\n" + "ls -A ../dev/" +
             library + "mods.d > ../in-mods.d 2>/dev/null || :\n" + changesOnce);
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(at("mark-seen")), DeviceMark::runId);
  EXPECT_EQ(readFile(at("in-mods.d")).find("ZMInstallMGR"), std::string::npos);
  EXPECT_FALSE(marked());
  EXPECT_TRUE(fs::exists(at("dev/" + library + "mods.d/n.conf")));
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, WhereTheMarkLies,
    ::testing::Values(Place{"InTheLibrary", "lib/", nullptr},
                      Place{"AtTheTopWithoutALibrary", "", nullptr},
                      Place{"OverAnEarlierOne", "lib/", "0123456789abcdef0123456789abcdef"},
                      Place{"OverAnEarlierOneAtTheTop", "", "left by another run"}),
    [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

// A mark that cannot be deleted at the end gets a box; every module is sent
// by then, and the next start takes it away and changes nothing else.
TEST_F(DeviceMark, AMarkThatStaysGetsABoxAndTheNextStartTakesItAway) {
  EXPECT_EXIT(
      {
        faulty.failPath(DeviceOp::deleteFile, "ZMInstallMGR.run");
        run();
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  ASSERT_TRUE(marked());
  const Snapshot sent = withoutRunMark(deviceNow());
  EXPECT_FALSE(fs::exists(at("dev/lib/mods.d/b.conf")));
  EXPECT_TRUE(fs::exists(at("dev/lib/mods.d/n.conf")));
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(deviceNow(), sent);
}

}  // namespace
