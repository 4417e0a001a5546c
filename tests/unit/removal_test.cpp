// The removal of a module from the device: its data, then its folder, then
// its configuration, and nothing outside its own data folder.
#include "transfer/removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CallLog.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/TestSupport.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

TEST_F(DeviceFiles, RemovalDeletesDataThenDirectoryThenConfiguration) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/plain/x/\n");
  writeFile("dev/lib/modules/plain/x/a.dat", "a");
  writeFile("dev/lib/modules/plain/x/b.dat", "b");
  writeFile("dev/lib/modules/plain/keep.dat", "k");
  copiedDown("x.conf", u"\\lib\\", "dev/lib/");
  removeModuleFromDevice(libraries, u"x.conf", {});

  std::vector<std::string> changes = callsOf(device.log(), {"delete", "rmdir"});
  ASSERT_EQ(changes.size(), 4u);
  std::sort(changes.begin(), changes.begin() + 2);
  EXPECT_EQ(changes,
            (std::vector<std::string>{
                "delete \\lib\\modules\\plain\\x\\a.dat", "delete \\lib\\modules\\plain\\x\\b.dat",
                "rmdir \\lib\\modules\\plain\\x\\", "delete \\lib\\mods.d\\x.conf"}));
  EXPECT_EQ(treeOf("dev/lib"), (std::vector<std::string>{"mods.d/", "modules/", "modules/plain/",
                                                         "modules/plain/keep.dat"}));
  // Copied down again, the module would be back in the working library.
  EXPECT_FALSE(fs::exists("mods.d/x.conf"));
}

TEST_F(DeviceFiles, RemovalLeavesSubdirectoriesOfTheDataDirectoryAlone) {
  writeFile("dev/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/modules/x/sub/inner.dat", "i");
  writeFile("dev/modules/x/top.dat", "t");
  fs::create_directories("dev/modules/x/empty");
  copiedDown("x.conf", u"\\", "dev/");
  removeModuleFromDevice(libraries, u"x.conf", {});
  EXPECT_EQ(treeOf("dev"),
            (std::vector<std::string>{"mods.d/", "modules/", "modules/x/", "modules/x/empty/",
                                      "modules/x/sub/", "modules/x/sub/inner.dat"}));
}

// A data folder that a module still on the device names, or one inside or
// around it, keeps its files: only the removed configuration goes.
TEST_F(DeviceFiles, RemovalClearsNoDataFolderStillInUse) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/plain/x/\n");
  writeFile("dev/lib/modules/plain/x/x.dat", "x");
  copiedDown("x.conf", u"\\lib\\", "dev/lib/");
  for (const char16_t* inUse :
       {u"\\LIB\\modules\\PLAIN\\x\\", u"\\lib\\modules\\", u"\\lib\\modules\\plain\\x\\y\\"}) {
    removeModuleFromDevice(libraries, u"x.conf", {u"\\lib\\modules\\other\\", inUse});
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
  copiedDown("x.conf", u"\\lib\\", "dev/lib/");
  removeModuleFromDevice(libraries, u"x.conf", {});
  EXPECT_EQ(device.log(), (std::vector<std::string>{"delete \\lib\\mods.d\\x.conf"}));
  EXPECT_EQ(treeOf("dev"), (std::vector<std::string>{"lib/", "lib/mods.d/", "lib/modules/",
                                                     "lib/modules/x/", "lib/modules/x/a.dat",
                                                     "lib/top.dat", "other/", "other/a.dat"}));
}

INSTANTIATE_TEST_SUITE_P(DataPaths, RemovalGuard,
                         ::testing::Values("./", "./../other/", ".//other/", "./\\other\\",
                                           "./modules/../../other/", "./C:/other/",
                                           "./modules/x:stream/", "./mods.d/", "./MODS.D/x/"));

// The removal clears the data folder that the configuration named when it
// was copied down, whatever the device holds by now; one whose configuration
// is gone already, removed by a run that broke off, goes without a box.
TEST_F(DeviceFiles, ARemovalClearsTheDataFolderNamedBeforeTheDownload) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/lib/modules/x/a.dat", "a");
  writeFile("dev/lib/modules/y/b.dat", "b");
  copiedDown("x.conf", u"\\lib\\", "dev/lib/");
  for (const char* onTheDevice : {"DataPath=./modules/y/\n", ""}) {
    if (*onTheDevice == 0)
      fs::remove("dev/lib/mods.d/x.conf");
    else
      writeFile("dev/lib/mods.d/x.conf", onTheDevice);
    writeFile("dev/lib/modules/x/a.dat", "a");
    removeModuleFromDevice(libraries, u"x.conf", {});
    EXPECT_EQ(treeOf("dev/lib"),
              (std::vector<std::string>{"mods.d/", "modules/", "modules/y/", "modules/y/b.dat"}))
        << onTheDevice;
    EXPECT_EQ(treeOf("mods.d"), std::vector<std::string>{});
  }
}

// Nothing follows the failed listing: the folder is not removed either,
// which would take it off the device had it held nothing.
TEST_F(DeviceFiles, ClearingADirectoryThatCannotBeListedChangesNothing) {
  writeFile("dev/lib/modules/x/a.dat", "a");
  device.failCall(DeviceOp::findAllFiles, 1);
  clearDeviceDirectory(u"\\lib\\modules\\x\\");
  EXPECT_EQ(device.log(), std::vector<std::string>{"list \\lib\\modules\\x\\*"});
  EXPECT_TRUE(fs::exists("dev/lib/modules/x/a.dat"));
}

}  // namespace
