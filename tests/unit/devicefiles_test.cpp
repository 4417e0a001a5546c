#include "transfer/devicefiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// A working directory with a local mods.d and a connected folder device in "dev".
class DeviceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("dev");
    fs::create_directory("mods.d");
    setenv("ZMINSTALL_DEVICE", "dev", 1);
    DeviceInitRecord record{12, 0, 0};
    ASSERT_GE(device.deviceConnect(&record), 0);
    ASSERT_EQ(record.result, 0);
    forgetDeviceLibraries();
  }
  void TearDown() override { unsetenv("ZMINSTALL_DEVICE"); }

  std::string root() const { return utf8(deviceLibraryRoot.c_str()); }
  ZMInstallMGR& window = testWindow();
  InTempDir here;
  FaultyLocalServices local;
  FaultyDevice device;
};

TEST_F(DeviceFiles, TheWalkCopiesEveryFileOfTheLibrary) {
  writeFile("dev/Storage/A/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/Storage/A/mods.d/notes.txt", "notes");
  writeFile("dev/Storage/A/modules/x/x.dat", "data");
  writeFile("dev/Other/readme.txt", "r");
  EXPECT_EQ(utf8(window.locateDeviceLibrary(u"\\")), "\\Storage\\A\\");
  EXPECT_EQ(treeOf("mods.d"), (std::vector<std::string>{"notes.txt", "x.conf"}));
  EXPECT_EQ(readFile("mods.d/x.conf"), "DataPath=./modules/x/\n");
}

TEST_F(DeviceFiles, TheConfigurationDirectoryMatchesInAnyCase) {
  writeFile("dev/A/MODS.D/y.conf", "y");
  EXPECT_EQ(utf8(window.locateDeviceLibrary(u"\\")), "\\A\\");
  EXPECT_EQ(readFile("mods.d/y.conf"), "y");
}

TEST_F(DeviceFiles, OnlyADirectoryNamedModsDHoldsTheLibrary) {
  writeFile("dev/A/mods.d/x.conf", "x");
  writeFile("dev/A/mods.d/old/z.conf", "z");
  writeFile("dev/A/mods.data/w.conf", "w");
  writeFile("dev/B/my-mods.d/v.conf", "v");
  EXPECT_EQ(utf8(window.locateDeviceLibrary(u"\\")), "\\A\\");
  EXPECT_EQ(treeOf("mods.d"), std::vector<std::string>{"x.conf"});
}

TEST_F(DeviceFiles, ALaterLibraryWinsAndItsFilesReplaceEarlierOnes) {
  writeFile("dev/A/mods.d/same.conf", "from A");
  writeFile("dev/A/mods.d/a.conf", "a");
  writeFile("dev/B/mods.d/same.conf", "from B");
  device.chooseListing("\\*", {{u"A", true}, {u"B", true}});
  EXPECT_EQ(utf8(window.locateDeviceLibrary(u"\\")), "\\B\\");
  EXPECT_EQ(readFile("mods.d/same.conf"), "from B");
  EXPECT_EQ(readFile("mods.d/a.conf"), "a");
}

TEST_F(DeviceFiles, AWalkWithoutALibraryFindsNothing) {
  EXPECT_EQ(utf8(window.locateDeviceLibrary(u"\\")), "");
  writeFile("dev/A/B/C/file.txt", "f");
  EXPECT_EQ(utf8(window.locateDeviceLibrary(u"\\")), "");
  EXPECT_TRUE(treeOf("mods.d").empty());
}

TEST_F(DeviceFiles, TheWalkListsEachDirectoryOnceAndFreesEveryListing) {
  writeFile("dev/A/mods.d/x.conf", "x");
  writeFile("dev/A/modules/x/x.dat", "d");
  window.locateDeviceLibrary(u"\\");
  std::vector<std::string> lists;
  int frees = 0;
  for (const std::string& call : device.log()) {
    if (call.rfind("list ", 0) == 0) lists.push_back(call);
    if (call == "free") ++frees;
  }
  std::sort(lists.begin(), lists.end());
  EXPECT_EQ(lists, (std::vector<std::string>{"list \\*", "list \\A\\*", "list \\A\\mods.d\\*",
                                             "list \\A\\modules\\*", "list \\A\\modules\\x\\*"}));
  EXPECT_EQ(frees, 5);
}

TEST_F(DeviceFiles, EntriesThatNameNoChildAreNotWalked) {
  writeFile("dev/A/mods.d/x.conf", "x");
  device.chooseListing("\\*", {{u".", true},
                               {u"..", true},
                               {u"A\\B", true},
                               {u"A/B", true},
                               {u"A/mods.d", true},
                               {u"A", true}});
  // A device that lists such names would list their paths too.
  for (const char* path : {"\\A\\B\\*", "\\A/B\\*", "\\A/mods.d\\*"})
    device.chooseListing(path, {{u"x.conf", false}});
  EXPECT_EQ(utf8(window.locateDeviceLibrary(u"\\")), "\\A\\");
  std::vector<std::string> lists;
  for (const std::string& call : device.log())
    if (call.rfind("list ", 0) == 0) lists.push_back(call);
  std::sort(lists.begin(), lists.end());
  EXPECT_EQ(lists, (std::vector<std::string>{"list \\*", "list \\A\\*", "list \\A\\mods.d\\*"}));
}

TEST_F(DeviceFiles, ConfigurationFilesComeDownWhole) {
  const std::string big(25000, 'c');
  writeFile("dev/mods.d/big.conf", big);
  writeFile("dev/mods.d/empty.conf", "");
  window.locateDeviceLibrary(u"\\");
  EXPECT_EQ(root(), "\\");
  EXPECT_EQ(readFile("mods.d/big.conf"), big);
  EXPECT_EQ(readFile("mods.d/empty.conf"), "");
}

TEST_F(DeviceFiles, AFileGoesUpInPiecesAndReplacesTheDeviceFile) {
  std::string content(25000, 0);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  writeFile("modules/x/x.dat", content);
  writeFile("dev/modules/x/x.dat", std::string(40000, 'o'));
  window.sendFileToDevice(u"modules\\x\\x.dat", u"\\modules\\x\\x.dat");
  EXPECT_EQ(device.writeSizes(), (std::vector<std::uint32_t>{10000, 10000, 5000, 0}));
  EXPECT_EQ(readFile("dev/modules/x/x.dat"), content);
}

TEST_F(DeviceFiles, AnEmptyFileGoesUpAsOneEmptyWrite) {
  writeFile("empty.dat", "");
  window.sendFileToDevice(u"empty.dat", u"\\empty.dat");
  EXPECT_EQ(device.writeSizes(), std::vector<std::uint32_t>{0});
  EXPECT_TRUE(fs::exists("dev/empty.dat"));
  EXPECT_EQ(fs::file_size("dev/empty.dat"), 0u);
}

TEST_F(DeviceFiles, RemovalDeletesDataThenDirectoryThenConfiguration) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/plain/x/\n");
  writeFile("dev/lib/modules/plain/x/a.dat", "a");
  writeFile("dev/lib/modules/plain/x/b.dat", "b");
  writeFile("dev/lib/modules/plain/keep.dat", "k");
  deviceLibraryRoot.assign(u"\\lib\\");
  window.removeModuleFromDevice(u"x.conf", {});

  std::vector<std::string> changes;
  for (const std::string& call : device.log())
    if (call.rfind("delete", 0) == 0 || call.rfind("rmdir", 0) == 0) changes.push_back(call);
  ASSERT_EQ(changes.size(), 4u);
  std::sort(changes.begin(), changes.begin() + 2);
  EXPECT_EQ(changes,
            (std::vector<std::string>{
                "delete \\lib\\modules\\plain\\x\\a.dat", "delete \\lib\\modules\\plain\\x\\b.dat",
                "rmdir \\lib\\modules\\plain\\x\\", "delete \\lib\\mods.d\\x.conf"}));
  EXPECT_EQ(treeOf("dev/lib"), (std::vector<std::string>{"mods.d/", "modules/", "modules/plain/",
                                                         "modules/plain/keep.dat"}));
  EXPECT_TRUE(fs::exists("mods.d/x.conf"));
}

TEST_F(DeviceFiles, RemovalLeavesSubdirectoriesOfTheDataDirectoryAlone) {
  writeFile("dev/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/modules/x/sub/inner.dat", "i");
  writeFile("dev/modules/x/top.dat", "t");
  fs::create_directories("dev/modules/x/empty");
  deviceLibraryRoot.assign(u"\\");
  window.removeModuleFromDevice(u"x.conf", {});
  EXPECT_EQ(treeOf("dev"),
            (std::vector<std::string>{"mods.d/", "modules/", "modules/x/", "modules/x/empty/",
                                      "modules/x/sub/", "modules/x/sub/inner.dat"}));
}

// A data folder that a module still on the device names, or one inside or
// around it, keeps its files: only the removed configuration goes.
TEST_F(DeviceFiles, RemovalClearsNoDataFolderStillInUse) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/plain/x/\n");
  writeFile("dev/lib/modules/plain/x/x.dat", "x");
  deviceLibraryRoot.assign(u"\\lib\\");
  for (const char16_t* inUse :
       {u"\\LIB\\modules\\PLAIN\\x\\", u"\\lib\\modules\\", u"\\lib\\modules\\plain\\x\\y\\"}) {
    window.removeModuleFromDevice(u"x.conf", {u"\\lib\\modules\\other\\", inUse});
    EXPECT_EQ(treeOf("dev/lib"),
              (std::vector<std::string>{"mods.d/", "modules/", "modules/plain/", "modules/plain/x/",
                                        "modules/plain/x/x.dat"}))
        << utf8(inUse);
    writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/plain/x/\n");
  }
}

class RemovalGuard : public DeviceFiles, public ::testing::WithParamInterface<std::string> {};

// The folder device refuses paths out of its folder by itself; a real device
// need not. So the device's call log, not what its folder holds, shows that
// nothing but the configuration file is reached.
TEST_P(RemovalGuard, ReachesNothingOutsideTheLibraryButDeletesTheConfiguration) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=" + GetParam() + "\n");
  writeFile("dev/lib/modules/x/a.dat", "a");
  writeFile("dev/lib/top.dat", "t");
  writeFile("dev/other/a.dat", "o");
  deviceLibraryRoot.assign(u"\\lib\\");
  window.removeModuleFromDevice(u"x.conf", {});
  EXPECT_EQ(device.log(), (std::vector<std::string>{"open \\lib\\mods.d\\x.conf",
                                                    "delete \\lib\\mods.d\\x.conf"}));
  EXPECT_EQ(treeOf("dev"), (std::vector<std::string>{"lib/", "lib/mods.d/", "lib/modules/",
                                                     "lib/modules/x/", "lib/modules/x/a.dat",
                                                     "lib/top.dat", "other/", "other/a.dat"}));
}

INSTANTIATE_TEST_SUITE_P(DataPaths, RemovalGuard,
                         ::testing::Values("./", "./../other/", ".//other/", "./\\other\\",
                                           "./modules/../../other/", "./C:/other/",
                                           "./modules/x:stream/", "./mods.d/", "./MODS.D/x/"));

// One row of the failure table: what goes wrong, what is tried, what shows.
struct Failure {
  const char* name;
  std::function<void(FaultyDevice&, FaultyLocalServices&)> arrange;
  std::function<void(ZMInstallMGR&)> act;
  const char* caption;
  std::string message;
};

void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class FailureRow : public DeviceFiles, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailureRow, ShowsItsBoxAndEndsTheRun) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/lib/modules/x/a.dat", std::string(15000, 'a'));
  writeFile("modules/x/a.dat", std::string(15000, 'n'));
  deviceLibraryRoot.assign(u"\\lib\\");
  GetParam().arrange(device, local);
  EXPECT_EXIT(GetParam().act(window), ExitedWithCode(errorExitStatus),
              errorBox(GetParam().caption, GetParam().message));
  EXPECT_TRUE(fs::exists("dev/lib/mods.d/x.conf"));
}

const std::string readFromDevice = "Sorry, I can't seem to read the files on your mobile device.";
const std::string openOnDevice = "Sorry, I'm struggling to open a file on your mobile device.";
const std::string writeToDevice =
    "Sorry, I can't seem able to open destination file file on your mobile device for writing";
const auto nothing = [](FaultyDevice&, FaultyLocalServices&) {};
const auto walk = [](ZMInstallMGR& w) { w.locateDeviceLibrary(u"\\"); };
const auto fetch = [](ZMInstallMGR& w) {
  w.fetchConfFromDevice(u"x.conf", deviceLibraryRoot.c_str());
};
const auto send = [](ZMInstallMGR& w) {
  w.sendFileToDevice(u"modules\\x\\a.dat", u"\\lib\\modules\\x\\a.dat");
};

INSTANTIATE_TEST_SUITE_P(
    Table, FailureRow,
    ::testing::Values(
        Failure{"ListingFailsDeepInTheTree",
                [](FaultyDevice& d, FaultyLocalServices&) {
                  d.failPath(DeviceOp::findAllFiles, "modules\\x");
                },
                walk, "CeFindAllFiles Process Failed", readFromDevice},
        Failure{"DeviceFileWontOpen",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::openFile, 1); },
                fetch, "Process failed", openOnDevice},
        Failure{
            "ConfigurationMissingOnDevice", nothing,
            [](ZMInstallMGR& w) { w.fetchConfFromDevice(u"gone.conf", deviceLibraryRoot.c_str()); },
            "Process failed", openOnDevice},
        Failure{"NoLocalModsD", [](FaultyDevice&, FaultyLocalServices&) { fs::remove("mods.d"); },
                fetch, "Process failed",
                "Sorry, I can't seem to write\n files to your PC. \n\nDo you have a mods.d "
                "directory where\n you put me?"},
        Failure{"DeviceReadFails",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::readFile, 1); },
                fetch, "Process failed", readFromDevice},
        Failure{"DeviceReadsMoreThanAsked",
                [](FaultyDevice& d, FaultyLocalServices&) { d.overstateReads(); }, fetch,
                "Process failed", readFromDevice},
        Failure{"LocalWriteFails",
                [](FaultyDevice&, FaultyLocalServices& l) { l.failCall(LocalOp::writeFile, 1); },
                fetch, "Process failed", readFromDevice},
        Failure{"LocalWriteIsShort",
                [](FaultyDevice&, FaultyLocalServices& l) { l.shortenWrites(1); }, fetch,
                "Process failed", readFromDevice},
        Failure{"LocalSourceMissing", nothing,
                [](ZMInstallMGR& w) { w.sendFileToDevice(u"gone.dat", u"\\lib\\gone.dat"); },
                "Process failed", "Sorry, I can't seem able to open source/host file on PC"},
        Failure{"DeviceFileWontCreate",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::openFile, 1); },
                send, "Process failed", writeToDevice},
        Failure{"LocalReadFails",
                [](FaultyDevice&, FaultyLocalServices& l) { l.failCall(LocalOp::readFile, 2); },
                send, "Process failed",
                "Sorry, I can't seem able to open the source file file on your mobile device for "
                "writing"},
        Failure{"DeviceWriteFails",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::writeFile, 2); },
                send, "Process failed", writeToDevice},
        Failure{"DeviceWriteIsShort",
                [](FaultyDevice& d, FaultyLocalServices&) { d.shortenWrites(1); }, send,
                "Process failed", writeToDevice},
        Failure{"RemovingAModuleMissingOnTheDevice", nothing,
                [](ZMInstallMGR& w) { w.removeModuleFromDevice(u"gone.conf", {}); },
                "Process failed", openOnDevice},
        Failure{"ConfigurationNameTooLong", nothing,
                [](ZMInstallMGR& w) {
                  w.fetchConfFromDevice(u16(std::string(260, 'n')).c_str(),
                                        deviceLibraryRoot.c_str());
                },
                "Process failed",
                "Sorry, this path is too long for me:\n\\lib\\mods.d\\" + std::string(260, 'n')}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(DeviceFiles, AFailedUploadLeavesWhatTheDeviceReceived) {
  writeFile("modules/x/a.dat", std::string(25000, 'n'));
  fs::create_directories("dev/lib/modules/x");
  device.failCall(DeviceOp::writeFile, 2);
  EXPECT_EXIT(send(window), ExitedWithCode(errorExitStatus), writeToDevice);
  EXPECT_TRUE(readFile("dev/lib/modules/x/a.dat") == std::string(10000, 'n'));
}

class WithdrawnConfiguration : public DeviceFiles, public ::testing::WithParamInterface<Failure> {};

// A configuration file lists its module on the device: one that cannot be
// sent whole is taken off the device again before the box, where a data
// file keeps what the device received.
TEST_P(WithdrawnConfiguration, IsTakenOffTheDeviceBeforeTheBox) {
  writeFile("mods.d/x.conf", std::string(15000, 'c'));
  writeFile("dev/lib/mods.d/x.conf", "old");
  GetParam().arrange(device, local);
  EXPECT_EXIT(GetParam().act(window), ExitedWithCode(errorExitStatus),
              errorBox(GetParam().caption, GetParam().message));
  EXPECT_EQ(treeOf("dev/lib/mods.d"), std::vector<std::string>{});
}

const auto sendConfiguration = [](ZMInstallMGR& w) {
  w.sendConfigurationToDevice(u"mods.d\\x.conf", u"\\lib\\mods.d\\x.conf");
};

INSTANTIATE_TEST_SUITE_P(
    Failures, WithdrawnConfiguration,
    ::testing::Values(
        Failure{"DeviceWriteFails",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::writeFile, 2); },
                sendConfiguration, "Process failed", writeToDevice},
        Failure{"DeviceWriteIsShort",
                [](FaultyDevice& d, FaultyLocalServices&) { d.shortenWrites(1); },
                sendConfiguration, "Process failed", writeToDevice},
        Failure{"LocalReadFails",
                [](FaultyDevice&, FaultyLocalServices& l) { l.failCall(LocalOp::readFile, 2); },
                sendConfiguration, "Process failed",
                "Sorry, I can't seem able to open the source file file on your mobile device for "
                "writing"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(DeviceFiles, ARemovalThatCannotFetchDeletesNothing) {
  writeFile("dev/lib/modules/x/a.dat", "a");
  deviceLibraryRoot.assign(u"\\lib\\");
  EXPECT_EXIT(window.removeModuleFromDevice(u"x.conf", {}), ExitedWithCode(errorExitStatus),
              errorBox("Process failed", openOnDevice));
  EXPECT_TRUE(fs::exists("dev/lib/modules/x/a.dat"));
}

// Nothing follows the failed listing: the folder is not removed either,
// which would take it off the device had it held nothing.
TEST_F(DeviceFiles, ClearingADirectoryThatCannotBeListedChangesNothing) {
  writeFile("dev/lib/modules/x/a.dat", "a");
  device.failCall(DeviceOp::findAllFiles, 1);
  window.clearDeviceDirectory(u"\\lib\\modules\\x\\");
  EXPECT_EQ(device.log(), std::vector<std::string>{"list \\lib\\modules\\x\\*"});
  EXPECT_TRUE(fs::exists("dev/lib/modules/x/a.dat"));
}

class DeviceFilesInUtf8 : public DeviceFiles {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    DeviceFiles::SetUp();
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    DeviceFiles::TearDown();
  }
};

// Two bytes for each of its characters: the name fits the device's path but
// not the local one, which is refused, never cut.
TEST_F(DeviceFilesInUtf8, AConfigurationNameTooLongForTheLocalPathIsRefused) {
  std::string name;
  while (name.size() < 250) name += "\xc3\xa9";
  name += ".conf";
  writeFile("dev/lib/mods.d/" + name, "DataPath=./modules/x/\n");
  deviceLibraryRoot.assign(u"\\lib\\");
  EXPECT_EXIT(window.fetchConfFromDevice(u16(name).c_str(), deviceLibraryRoot.c_str()),
              ExitedWithCode(errorExitStatus),
              errorBox("Process failed", "Sorry, this path is too long for me:\nmods.d\\" + name));
  EXPECT_TRUE(treeOf("mods.d").empty());
}

}  // namespace
