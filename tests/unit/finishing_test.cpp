// A second start in a working library that a run left behind: it finishes
// that run, so that the device ends as one run without the break would have
// left it, whatever the call the break came at.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"
#include "transfer/runrecord.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Updates a (its data and its configuration), removes b, adds n.
const char* const changes =
    "mkdir -p modules/plain/a modules/plain/n\n"
    "echo 'new a' > modules/plain/a/a.dat\n"
    "printf '[a]\\nDataPath=./modules/plain/a/\\nVersion=2\\n' > mods.d/a.conf\n"
    "echo n > modules/plain/n/n.dat\n"
    "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n"
    "rm -f mods.d/b.conf\n";

// The user's changes are made once, by the first download program that runs
// to its end: a run that broke off before it started leaves them to the next.
const std::string changesOnce =
    std::string("[ -e ../changed ] && exit 0\n") + changes + ": > ../changed\n";

class Finishing : public Install {
 public:
  void SetUp() override {
    Install::SetUp();
    downloader(changesOnce);
    fs::current_path(here.path());
    fs::copy("dev", "pristine", fs::copy_options::recursive);
    fs::current_path("desk");
  }

  // The device after one run without a break, in a folder of its own.
  Snapshot uncutDevice() {
    fs::current_path(here.path());
    fs::copy("dev", "cut", fs::copy_options::recursive);
    fs::remove_all("dev");
    fs::copy("pristine", "dev", fs::copy_options::recursive);
    fs::remove(here.path() / "changed");
    fs::current_path("desk");
    EXPECT_EXIT(run(), ExitedWithCode(0), "");
    const Snapshot uncut = snapshotOf(here.path() / "dev", "dev/");
    fs::current_path(here.path());
    fs::remove_all("dev");
    fs::rename("cut", "dev");
    fs::current_path("desk");
    return uncut;
  }

  // The second start, in which the download program changes nothing that
  // the first did not change.
  void startAgain() {
    EXPECT_EXIT(run(), ExitedWithCode(0), "");
    EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
  }
};

// Where the first run breaks off: the nth call of an operation fails.
struct Break {
  const char* name;
  std::function<void(FaultyDevice&, FaultyLocalServices&)> arrange;
};

void PrintTo(const Break& cut, std::ostream* out) { *out << cut.name; }

class BrokenOff : public Finishing, public ::testing::WithParamInterface<Break> {};

TEST_P(BrokenOff, TheSecondStartLeavesTheDeviceAsOneRunWould) {
  EXPECT_EXIT(
      {
        GetParam().arrange(faulty, local);
        run();
      },
      ExitedWithCode(errorExitStatus), "");
  startAgain();
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), uncutDevice());
}

INSTANTIATE_TEST_SUITE_P(
    Phases, BrokenOff,
    ::testing::Values(
        // Before the download program: nothing newer than the device.
        Break{"CopyingDown",
              [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::readFile, 3); }},
        Break{"WritingTheRecord",
              [](FaultyDevice&, FaultyLocalServices& l) { l.failCall(LocalOp::replaceFile, 4); }},
        // After it: a's configuration was taken off the device first.
        Break{"SendingAsData",
              [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::writeFile, 3); }},
        Break{"SendingAsConfiguration",
              [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::writeFile, 5); }},
        Break{"SendingN",
              [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::writeFile, 7); }},
        Break{
            "TheDownloaderCrashed",
            [](FaultyDevice&, FaultyLocalServices& l) { l.failCall(LocalOp::waitForProcess, 1); }},
        Break{"Cleanup",
              [](FaultyDevice&, FaultyLocalServices& l) {
                l.failPath(LocalOp::deleteFile, "mods.d\\c.conf");
              }}),
    [](const ::testing::TestParamInfo<Break>& info) { return std::string(info.param.name); });

// Killed after b's data folder was cleared (the deletions before are the
// configuration of a, taken off before it is sent, and b's two files; n's
// the walk did not list), before its configuration went:
// the second start removes b, although its configuration is no longer in the
// working library to read its DataPath from.
TEST_F(Finishing, AModuleRemovedInTheRunThatBrokeOffIsRemovedNow) {
  EXPECT_EXIT(
      {
        faulty.atCall(DeviceOp::deleteFile, 4, [] { std::_Exit(9); });
        run();
      },
      ExitedWithCode(9), "");
  ASSERT_TRUE(fs::exists(here.path() / "dev/lib/mods.d/b.conf"));
  ASSERT_FALSE(fs::exists(here.path() / "dev/lib/modules/plain/b/b.dat"));
  startAgain();
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/mods.d/b.conf"));
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), uncutDevice());
}

// The working library keeps what the download program wrote: the device's
// old configuration of a never replaces it, and b is not copied down again.
TEST_F(Finishing, TheWorkingLibrarysConfigurationFilesStayAsTheUserLeftThem) {
  EXPECT_EXIT(
      {
        faulty.failCall(DeviceOp::writeFile, 2);
        run();
      },
      ExitedWithCode(errorExitStatus), "");
  downloader("cp mods.d/a.conf ../a-seen\nls mods.d > ../listed\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "a-seen"), "[a]\nDataPath=./modules/plain/a/\nVersion=2\n");
  EXPECT_EQ(readFile(here.path() / "listed"), "a.conf\nc.conf\nn.conf\n");
  EXPECT_EQ(readFile(here.path() / "dev/lib/mods.d/a.conf"),
            "[a]\nDataPath=./modules/plain/a/\nVersion=2\n");
}

// A record that does not read whole makes the run lose and remove nothing:
// every module the working library holds goes up, b is copied down again
// and stays on the device.
TEST_F(Finishing, ARecordThatCannotBeReadLosesAndRemovesNothing) {
  EXPECT_EXIT(
      {
        faulty.failCall(DeviceOp::writeFile, 2);
        run();
      },
      ExitedWithCode(errorExitStatus), "");
  const fs::path record = here.path() / "desk/modules/ZMInstallMGR.record";
  const std::string whole = readFile(record);
  const std::size_t seal = whole.rfind("\nend\nseal ");
  ASSERT_NE(seal, std::string::npos);
  for (const std::string& spoilt : {whole.substr(0, seal + 5), whole.substr(0, whole.size() - 1),
                                    "ZMInstallMGR" + whole.substr(whole.find('\n')),
                                    whole + "module\n", std::string("\xff\xfe", 2)}) {
    fs::current_path(here.path());
    fs::remove_all("desk-left");
    fs::copy("desk", "desk-left", fs::copy_options::recursive);
    writeFile("desk/modules/ZMInstallMGR.record", spoilt);
    fs::current_path("desk");
    startAgain();
    EXPECT_EQ(readFile(here.path() / "dev/lib/mods.d/b.conf"),
              "[b]\nDataPath=./modules/plain/b/\n");
    EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/b/b.dat"), "b");
    EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/a/a.dat"), "new a\n");
    EXPECT_EQ(readFile(here.path() / "dev/lib/mods.d/a.conf"),
              "[a]\nDataPath=./modules/plain/a/\nVersion=2\n");
    EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/n/n.dat"), "n\n");
    fs::current_path(here.path());
    fs::remove_all("desk");
    fs::rename("desk-left", "desk");
    fs::current_path("desk");
  }
}

// Left behind before the download program started (no record beside the
// marker), the working library holds nothing newer than the device: its
// copies are taken afresh, a stale one included.
TEST_F(Finishing, WithoutTheRecordTheDevicesConfigurationFilesAreTakenAfresh) {
  writeFile(here.path() / "desk/modules/ZMInstallMGR.working", "");
  writeFile(here.path() / "desk/mods.d/a.conf", "[a]\nDataPath=./modules/stale/a/\n");
  writeFile(here.path() / "desk/mods.d/b.conf", "[b]\nDataPath=./modules/plain/b/\n");
  startAgain();
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), uncutDevice());
}

// The cleanup of a complete run stopped part-way, its mods.d gone: what is
// left of a module's data is no download, and the files it lacks stay on
// the device.
TEST_F(Finishing, WhatACleanupLeftIsNoDownload) {
  downloader(":\n");
  writeFile(here.path() / "desk/modules/ZMInstallMGR.working", "");
  writeSentRecord();
  writeFile(here.path() / "desk/modules/plain/b/b.idx", "b");
  startAgain();
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), snapshotOf(here.path() / "pristine", "dev/"));
}

// A library the run that broke off had left without a configuration file,
// its one module's taken off to be sent, is still where new modules go: one
// installed in the second start goes there, never to the device's top.
TEST_F(Finishing, NewModulesGoWhereTheRunThatBrokeOffSentThem) {
  fs::remove(here.path() / "dev/lib/mods.d/b.conf");
  fs::remove(here.path() / "dev/lib/mods.d/c.conf");
  downloader("mkdir -p modules/plain/a\necho 'new a' > modules/plain/a/a.dat\n");
  EXPECT_EXIT(
      {
        faulty.failPath(DeviceOp::openFile, "a.dat");
        run();
      },
      ExitedWithCode(errorExitStatus), "");
  ASSERT_FALSE(fs::exists(here.path() / "dev/lib/mods.d/a.conf"));
  downloader(
      "mkdir -p modules/plain/n\necho n > modules/plain/n/n.dat\n"
      "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(device(),
            (std::vector<std::string>{
                "lib/", "lib/mods.d/", "lib/mods.d/a.conf", "lib/mods.d/n.conf", "lib/modules/",
                "lib/modules/plain/", "lib/modules/plain/a/", "lib/modules/plain/a/a.dat",
                "lib/modules/plain/b/", "lib/modules/plain/b/b.dat", "lib/modules/plain/b/b.idx",
                "lib/modules/plain/n/", "lib/modules/plain/n/n.dat"}));
}

// A card put in after the run that broke off holds a library the walk now
// finds last: the modules new in either start still go to the library the
// run that broke off was sending new modules to, and the card's library
// keeps only its own.
TEST_F(Finishing, NewModulesGoWhereTheRunThatBrokeOffSentThemWhenTheWalkEndsElsewhere) {
  EXPECT_EXIT(
      {
        faulty.failPath(DeviceOp::openFile, "n.dat");
        run();
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  ASSERT_FALSE(fs::exists(here.path() / "dev/lib/mods.d/n.conf"));
  writeFile(here.path() / "dev/zcard/mods.d/z.conf", "[z]\nDataPath=./modules/plain/z/\n");
  writeFile(here.path() / "dev/zcard/modules/plain/z/z.dat", "z");
  const Snapshot card = snapshotOf(here.path() / "dev/zcard", "zcard/");
  // The device lists the card after the library: the walk ends there.
  faulty.chooseListing("\\*", {{u"lib", true}, {u"zcard", true}});
  downloader(
      "mkdir -p modules/plain/m\necho m > modules/plain/m/m.dat\n"
      "printf '[m]\\nDataPath=./modules/plain/m/\\n' > mods.d/m.conf\n");
  startAgain();
  for (const char* module : {"n", "m"}) {
    const std::string name = module;
    EXPECT_EQ(readFile(here.path() / ("dev/lib/mods.d/" + name + ".conf")),
              "[" + name + "]\nDataPath=./modules/plain/" + name + "/\n");
    EXPECT_EQ(readFile(here.path() / ("dev/lib/modules/plain/" + name + "/" + name + ".dat")),
              name + "\n");
  }
  EXPECT_EQ(snapshotOf(here.path() / "dev/zcard", "zcard/"), card);
}

// The second start's listing of the working library's mods.d breaks off:
// the modules after the break are not taken for removed, and the run ends
// with the box of the catalogue before, the device as the first start left it.
TEST_F(Finishing, ACatalogueCutShortWhileFinishingRemovesNothing) {
  EXPECT_EXIT(
      {
        faulty.failPath(DeviceOp::openFile, "n.dat");
        run();
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  const Snapshot left = snapshotOf(here.path() / "dev", "dev/");
  ASSERT_TRUE(fs::exists(here.path() / "dev/lib/mods.d/c.conf"));
  EXPECT_EXIT(
      {
        local.failPath(LocalOp::findNextFile, "mods.d\\*.conf");
        run();
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(boxes::firstCatalogue));
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), left);
}

// A run whose download program removed every module ends with its box; the
// next start opens the download program on that working library again, and
// what it installs there goes up while the removed modules go.
TEST_F(Finishing, AWorkingLibraryLeftWithoutAModuleIsOpenedAgain) {
  downloader("rm mods.d/*.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::secondCatalogue));
  downloader(
      "mkdir -p modules/plain/n\necho n > modules/plain/n/n.dat\n"
      "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(device(),
            (std::vector<std::string>{"lib/", "lib/mods.d/", "lib/mods.d/n.conf", "lib/modules/",
                                      "lib/modules/plain/", "lib/modules/plain/n/",
                                      "lib/modules/plain/n/n.dat"}));
}

// A record read whole gives back each module of the catalogue as it was
// written: its name, its library and its DataPath.
TEST_F(Finishing, TheRecordGivesBackTheCatalogue) {
  EXPECT_EXIT(
      {
        faulty.failCall(DeviceOp::writeFile, 2);
        run();
      },
      ExitedWithCode(errorExitStatus), "");
  DeviceLibraries libraries;
  WidePath root;
  std::string id;
  ASSERT_EQ(readRunRecord(libraries, root, id), RecordReading::read);
  EXPECT_EQ(readFile(here.path() / "dev/lib/ZMInstallMGR.run"), id);
  EXPECT_EQ(utf8(root.c_str()), "\\lib\\");
  ASSERT_EQ(libraries.origins.size(), 3u);
  for (const ConfOrigin& origin : libraries.origins) {
    const std::string name = utf8(origin.name.c_str());
    EXPECT_EQ(utf8(origin.library.c_str()), "\\lib\\") << name;
    EXPECT_EQ(origin.dataPath.read, DataPathEntry::Read::found) << name;
    EXPECT_EQ(origin.dataPath.value, "/modules/plain/" + name.substr(0, 1) + "/") << name;
  }
  fs::remove(here.path() / "desk/modules/ZMInstallMGR.record");
  EXPECT_EQ(readRunRecord(libraries, root, id), RecordReading::none);
  EXPECT_EQ(libraries.origins.size(), 3u);
}

}  // namespace
