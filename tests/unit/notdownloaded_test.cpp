// Whole runs where a module's data folder in the working library does not
// show a download: a folder the desktop cannot read gets the module's box
// before anything of it is sent, and a folder without a file is no download,
// which leaves the module on the device as it was.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// The download program makes its changes in the first start alone.
std::string once(const std::string& script) {
  return "[ -e ../changed ] && exit 0\n" + script + ": > ../changed\n";
}

// Runs the tool as a user who may not override a folder's rights, as root may.
class UnreadableDataFolder : public LibraryWithData {
 protected:
  void runWithoutOverride() {
    if (geteuid() == 0) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(here.path()))
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
      chmod(here.path().c_str(), 0777);
      chmod((here.path() / "desk/InstallManager.exe").c_str(), 0777);
      if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(3);
    }
    run();
  }
};

// The updated module's folder cannot be listed: its box, nothing of it sent,
// and the working library stays with its download. Once the folder can be
// read, the next start sends it.
TEST_F(UnreadableDataFolder, GetsTheModulesBoxAndIsSentOnceReadable) {
  downloader(once(
      "mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\nchmod 000 modules/plain/a\n"));
  const Snapshot before = state();
  EXPECT_EXIT(runWithoutOverride(), ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::cannotReadModule));
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
  chmod((here.path() / "desk/modules/plain/a").c_str(), 0755);
  EXPECT_EQ(readFile(here.path() / "desk/modules/plain/a/a.dat"), "new\n");

  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(before, {{"dev/lib/modules/plain/a/a.dat", "file new\n"}})));
}

class CannotBeTold : public LibraryWithData, public ::testing::WithParamInterface<LocalOp> {};

// What the system cannot tell about a module's data folder, whether it is a
// folder or a link, counts as unreadable, never as not downloaded.
TEST_P(CannotBeTold, TheDataFolderGetsTheModulesBox) {
  downloader("mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n");
  local.failPath(GetParam(), "modules\\plain\\a");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotReadModule));
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
  EXPECT_EQ(readFile(here.path() / "desk/modules/plain/a/a.dat"), "new\n");
}

INSTANTIATE_TEST_SUITE_P(Looks, CannotBeTold,
                         ::testing::Values(LocalOp::directoryExists, LocalOp::entryOf),
                         [](const ::testing::TestParamInfo<LocalOp>& info) {
                           return info.param == LocalOp::entryOf ? "WhatItIs" : "ThatItIsThere";
                         });

class NotDownloaded : public LibraryWithData {};

// A DataPath without its closing separator names the folder it spells out
// when the working library has one: where that cannot be told, neither
// reading is safe.
TEST_F(NotDownloaded, AFolderNamedWithoutItsSeparatorThatCannotBeToldGetsTheModulesBox) {
  writeFile(here.path() / "dev/lib/mods.d/a.conf", "[a]\nDataPath=./modules/plain/a/a\n");
  downloader("mkdir -p modules/plain/a/a\necho new > modules/plain/a/a/a.dat\n");
  local.failPath(LocalOp::entryOf, "modules\\plain\\a\\a");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotReadModule));
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
}

struct EmptyCase {
  const char* name;
  std::string download;
};

void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.name; }

class EmptyDataFolder : public LibraryWithData, public ::testing::WithParamInterface<EmptyCase> {};

// The device keeps the module as it was, its configuration and data; a new
// module stays absent. The run itself is complete.
TEST_P(EmptyDataFolder, IsNoDownload) {
  downloader(GetParam().download);
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
}

const std::string newA =
    "printf '[a]\\nDataPath=./modules/plain/a/\\nVersion=2\\n' > mods.d/a.conf\n";
const std::string newModule =
    "printf '[new]\\nDataPath=./modules/plain/new/\\n' > mods.d/new.conf\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyDataFolder,
    ::testing::Values(EmptyCase{"AnUpdateLeavingItEmpty", newA + "mkdir -p modules/plain/a\n"},
                      EmptyCase{"AnUpdateLeavingOnlyEmptyFolders",
                                newA + "mkdir -p modules/plain/a/sub/deeper modules/plain/a/x\n"},
                      EmptyCase{"AMoveToAnEmptyFolder",
                                "printf '[a]\\nDataPath=./modules/moved/a/\\n' > mods.d/a.conf\n"
                                "mkdir -p modules/moved/a/sub\n"},
                      EmptyCase{"ANewModuleWithAnEmptyFolder",
                                newModule + "mkdir -p modules/plain/new\n"},
                      EmptyCase{"ANewModuleWithOnlyEmptyFolders",
                                newModule + "mkdir -p modules/plain/new/sub\n"}),
    [](const ::testing::TestParamInfo<EmptyCase>& info) { return std::string(info.param.name); });

}  // namespace

struct KeptCase {
  const char* name;
  std::string download;  // re-points a, which the download program leaves unsent
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptAsItWas : public LibraryWithData, public ::testing::WithParamInterface<KeptCase> {};

// a and b share a's folder; the download program re-points a to a folder
// that sends nothing and removes b. The device keeps a with its old
// configuration, so the folder that names keeps its files.
TEST_P(KeptAsItWas, KeepsTheFolderItsDeviceConfigurationNames) {
  const fs::path dev = here.path() / "dev/lib";
  fs::remove_all(dev / "modules/plain/b");
  writeFile(dev / "mods.d/b.conf", "[b]\nDataPath=./modules/plain/a/\n");
  writeFile(dev / "modules/plain/a/b.dat", "b");
  downloader(GetParam().download + "rm mods.d/b.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, {{"dev/lib/mods.d/b.conf", ""}})));
}

std::string aMovedTo(const std::string& value) {
  return "printf '[a]\\nDataPath=" + value + "\\n' > mods.d/a.conf\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptAsItWas,
    ::testing::Values(KeptCase{"ToAnEmptyFolder",
                               aMovedTo("./modules/moved/a/") + "mkdir -p modules/moved/a\n"},
                      KeptCase{"ToAFolderOfEmptyFolders",
                               aMovedTo("./modules/moved/a/") + "mkdir -p modules/moved/a/sub\n"},
                      KeptCase{"ToAFolderNotDownloaded", aMovedTo("./modules/moved/a/")},
                      KeptCase{"ToAFolderOutsideTheLibrary", aMovedTo("./../moved/a/")}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });
