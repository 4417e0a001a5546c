// A desktop disk that fills up for real: the run's record, which the next
// start would trust, is never put in place cut short.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/SmallCard.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

class FullDesk : public Install {};

// The working library's data folder, left behind by a run that broke off
// before its download program, lies on a disk with `left` bytes of room: the
// record cannot be written whole, the download program never starts, and
// the device keeps its modules. Eighty modules make a record of more than a
// page, which a disk with one page left takes in part.
class FullDeskLeaving : public FullDesk, public ::testing::WithParamInterface<std::uintmax_t> {};

TEST_P(FullDeskLeaving, ARecordTheDiskCannotHoldIsNeverPutInPlace) {
  for (int i = 0; i < 80; ++i) configuration("module" + std::to_string(i));
  SmallCard disk(here.path() / "desk/modules", "64k");
  if (!disk.mounted()) GTEST_SKIP() << disk.failure();
  writeFile(here.path() / "desk/modules/ZMInstallMGR.working", "");
  const std::uintmax_t room = fs::space(here.path() / "desk/modules").available;
  ASSERT_GT(room, GetParam());
  writeFile(here.path() / "desk/modules/filler", std::string(room - GetParam(), 'f'));
  ASSERT_EQ(fs::space(here.path() / "desk/modules").available, GetParam());
  downloader(": > ../started\n");
  const Snapshot before = snapshotOf(here.path() / "dev", "dev/");
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWritePc));
  EXPECT_FALSE(fs::exists(here.path() / "desk/modules/ZMInstallMGR.record"));
  EXPECT_FALSE(fs::exists(here.path() / "started"));
  EXPECT_EQ(withoutRunMark(snapshotOf(here.path() / "dev", "dev/")), withoutRunMark(before));
}

INSTANTIATE_TEST_SUITE_P(Room, FullDeskLeaving, ::testing::Values(0u, 4096u),
                         [](const ::testing::TestParamInfo<std::uintmax_t>& info) {
                           return info.param == 0 ? std::string("NoRoom") : std::string("OnePage");
                         });

}  // namespace
