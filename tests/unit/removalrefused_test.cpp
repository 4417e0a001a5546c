// Whole runs whose removal the device refuses: the configuration it keeps is
// named in the box; data files it keeps are passed over.

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

class RemovalRefused : public LibraryWithData {};

// A card that refuses to delete the configuration of a removed module (it is
// write-protected) leaves the module listed: the box names it. Its data
// files are deleted as far as the card lets them.
TEST_F(RemovalRefused, ARemovalTheDeviceRefusesEndsInABoxNamingTheModule) {
  faulty.failPath(DeviceOp::deleteFile, "b.conf");
  downloader("rm mods.d/b.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotRemoveModule, "b"));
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

// A refused delete that the device cannot list the configuration's folder
// to explain either may have left the module listed: the box names it.
TEST_F(RemovalRefused, ARemovalRefusedThatCannotBeListedEndsInABoxNamingTheModule) {
  faulty.failPath(DeviceOp::deleteFile, "b.conf");
  faulty.failPath(DeviceOp::findAllFiles, "b.conf");
  downloader("rm mods.d/b.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotRemoveModule, "b"));
  EXPECT_TRUE(fs::exists(here.path() / "dev/lib/mods.d/b.conf"));
}

// A module catalogued under two spellings of its name, from a library each,
// is one module: each library is asked once to delete its configuration,
// under one spelling, which the device finds in any case.
TEST_F(RemovalRefused, AModuleUnderTwoSpellingsIsRemovedOnce) {
  writeFile(here.path() / "dev/card/mods.d/B.CONF", "[B]\nDataPath=./modules/plain/b/\n");
  writeFile(here.path() / "dev/card/modules/plain/b/b.dat", "b on the card");
  downloader("ls mods.d > ../catalogue\nrm mods.d/b.conf mods.d/B.CONF\n");
  const fs::path deletes = here.path() / "deletes";
  EXPECT_EXIT(
      {
        // The run ends the process: what it asked is kept as it asks.
        std::size_t seen = 0;
        faulty.onEachCall([this, &deletes, &seen] {
          for (; seen < faulty.log().size(); ++seen) {
            const std::string& call = faulty.log()[seen];
            if (call.rfind("delete ", 0) == 0 && call.find("mods.d") != std::string::npos)
              writeFile(deletes, readFile(deletes) + call + "\n");
          }
          return false;
        });
        run();
      },
      ExitedWithCode(0), "");
  ASSERT_EQ(readFile(here.path() / "catalogue"), "B.CONF\na.conf\nb.conf\nc.conf\n");
  // Asked under one spelling or the other, in the order the walk found them.
  std::vector<std::string> asked;
  std::istringstream calls(readFile(deletes));
  for (std::string call; std::getline(calls, call);) {
    for (char& c : call) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    asked.push_back(call);
  }
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"delete \\card\\mods.d\\b.conf",
                                             "delete \\lib\\mods.d\\b.conf"}));
  EXPECT_FALSE(fs::exists(here.path() / "dev/card/mods.d/B.CONF"));
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/mods.d/b.conf"));
}

}  // namespace
