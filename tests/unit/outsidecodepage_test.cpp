// Whole runs on a card whose folder has a name the desktop's code page
// cannot hold (the C locale here): it runs, breaks off and is finished like
// any other, its record holding the name exactly.

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Renames the library folder of a prepared install to a Cyrillic name, then compares the device's
// whole tree after a run with one expected listing. The same listing serves an unbroken run and a
// run that a planned fault ends and a second run completes, so both must leave the same device.
const std::string& changesOnce = updatesRemovesAndAddsOnce;

const std::string card = "Карта";

// The device after one run without a break.
const std::vector<std::string> oneRun = {card + "/",
                                         card + "/mods.d/",
                                         card + "/mods.d/a.conf",
                                         card + "/mods.d/c.conf",
                                         card + "/mods.d/n.conf",
                                         card + "/modules/",
                                         card + "/modules/plain/",
                                         card + "/modules/plain/a/",
                                         card + "/modules/plain/a/a.dat",
                                         card + "/modules/plain/n/",
                                         card + "/modules/plain/n/n.dat"};

// `arrange` plans the fault on the device or the local services, and `status` is the exit code the
// broken run must end with.
struct Break {
  const char* name;
  std::function<void(FaultyDevice&, FaultyLocalServices&)> arrange;
  int status;
};

// Without this, GoogleTest would print the struct's raw bytes, pointers among them.
void PrintTo(const Break& cut, std::ostream* out) { *out << cut.name; }

// The plain test shares this fixture with the parameterised one, so SetUp must not call
// GetParam(), which has no value there.
class OnACardOutsideTheCodePage : public Install, public ::testing::WithParamInterface<Break> {
 public:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    Install::SetUp();
    // The base SetUp must come first, as the rename throws if "dev/lib" does not exist yet.
    fs::rename(here.path() / "dev/lib", here.path() / "dev" / card);
    downloader(changesOnce);
  }
};

TEST_F(OnACardOutsideTheCodePage, RunsWhole) {
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(device(), oneRun);
  // The listing holds names only, so the content shows that a.dat was updated.
  EXPECT_EQ(readFile(here.path() / "dev" / card / "modules/plain/a/a.dat"), "new a\n");
}

TEST_P(OnACardOutsideTheCodePage, BreaksOffAndIsFinished) {
  // The statement runs in a child process: its changes on disk stay, but the fault planned there
  // is gone for the second run.
  EXPECT_EXIT(
      {
        GetParam().arrange(faulty, local);
        run();
      },
      ExitedWithCode(GetParam().status), "");
  ASSERT_TRUE(fs::exists(here.path() / "changed"));
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
  EXPECT_EQ(device(), oneRun);
  EXPECT_EQ(readFile(here.path() / "dev" / card / "modules/plain/a/a.dat"), "new a\n");
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, OnACardOutsideTheCodePage,
    ::testing::Values(
        Break{"SendingA",
              [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::writeFile, 3); },
              errorExitStatus},
        Break{"TheDownloaderCrashed",
              [](FaultyDevice&, FaultyLocalServices& l) { l.failCall(LocalOp::waitForProcess, 1); },
              errorExitStatus},
        Break{"Removing",
              [](FaultyDevice& d, FaultyLocalServices&) {
                // _Exit runs no destructors or exit handlers, so the run stops at its fifth delete
                // call without any cleanup.
                d.atCall(DeviceOp::deleteFile, 5, [] { std::_Exit(9); });
              },
              9}),
    [](const ::testing::TestParamInfo<Break>& info) { return std::string(info.param.name); });

}  // namespace
