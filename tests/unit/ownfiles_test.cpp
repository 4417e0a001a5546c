// The tool's own files in the working library are the marker and the record
// in the data folder itself: a module's file of such a name anywhere else is
// the module's, sent like any other.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// A new module "own" that the download program brings: its DataPath, the
// folder that names below the library root, the files it puts there beside
// own.dat, and those of them the device must get.
struct OwnFolder {
  const char* name;
  const char* dataPath;
  const char* folder;
  std::vector<std::string> files;
  std::vector<std::string> sent;
};

void PrintTo(const OwnFolder& folder, std::ostream* out) { *out << folder.name; }

class ToolsOwnNames : public Install, public ::testing::WithParamInterface<OwnFolder> {};

TEST_P(ToolsOwnNames, AreTheToolsOnlyInTheDataFolderItself) {
  const OwnFolder& own = GetParam();
  std::string script =
      std::string("mkdir -p ") + own.folder + "\necho own > " + own.folder + "/own.dat\n";
  for (const std::string& file : own.files)
    script += "echo '" + file + "' > '" + own.folder + "/" + file + "'\n";
  script += std::string("printf '[own]\\nDataPath=") + own.dataPath + "\\n' > mods.d/own.conf\n";
  downloader(script);
  EXPECT_EXIT(run(), ExitedWithCode(0), "");

  const fs::path onDevice = here.path() / "dev/lib" / own.folder;
  std::vector<std::string> expected{"own.dat"};
  expected.insert(expected.end(), own.sent.begin(), own.sent.end());
  // The files of the folder itself: the data folder holds other modules'.
  std::vector<std::string> found;
  for (const std::string& entry : treeOf(onDevice))
    if (entry.find('/') == std::string::npos) found.push_back(entry);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  for (const std::string& file : own.sent) EXPECT_EQ(readFile(onDevice / file), file + "\n");
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/modules/ZMInstallMGR.working"));
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/modules/ZMInstallMGR.record"));
  EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
}

const std::vector<std::string> ownNames = {"ZMInstallMGR.record", "zminstallmgr.WORKING",
                                           "ZMInstallMGR.run", "ZMInstallMGR.record.new"};

INSTANTIATE_TEST_SUITE_P(
    Folders, ToolsOwnNames,
    ::testing::Values(OwnFolder{"InAModulesFolder", "./modules/plain/own/", "modules/plain/own",
                                ownNames, ownNames},
                      OwnFolder{"InAFolderNamedLikeTheDataFolder", "./modules/plain/modules/",
                                "modules/plain/modules", ownNames, ownNames},
                      OwnFolder{"InTheDataFolderItself",
                                "./modules/",
                                "modules",
                                {"ZMInstallMGR.run"},
                                {"ZMInstallMGR.run"}}),
    [](const ::testing::TestParamInfo<OwnFolder>& info) { return std::string(info.param.name); });

}  // namespace
