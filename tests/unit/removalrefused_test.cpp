// Whole runs whose removal the device refuses: the configuration it keeps is
// named in the box; data files it keeps are passed over.

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

class RemovalRefused : public Hostile {};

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

}  // namespace
