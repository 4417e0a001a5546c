// Whole runs that remove a module: every file of it goes from the device,
// wherever a run before put it and however its DataPath spells its folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// A DataPath without its closing separator that names the removed module's
// own folder, and where that folder lies.
struct UnclosedPath {
  const char* name;
  const char* value;
  const char* folder;
};

void PrintTo(const UnclosedPath& path, std::ostream* out) { *out << path.name; }

class UnclosedDataPath : public LibraryWithData,
                         public ::testing::WithParamInterface<UnclosedPath> {};

TEST_P(UnclosedDataPath, TheRemovedModulesFolderIsTheOneTheDeviceHolds) {
  const UnclosedPath& path = GetParam();
  const fs::path dev = here.path() / "dev/lib";
  fs::remove_all(dev / "modules/plain/b");
  writeFile(dev / "mods.d/b.conf", std::string("[b]\nDataPath=") + path.value + "\n");
  writeFile(dev / path.folder / "b.dat", "b");
  writeFile(dev / path.folder / "b.idx", "b");
  downloader("rm mods.d/b.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  const std::string folder = std::string("dev/lib/") + path.folder;
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, {{"dev/lib/mods.d/b.conf", ""},
                                                               {folder, ""},
                                                               {folder + "/b.dat", ""},
                                                               {folder + "/b.idx", ""}})));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, UnclosedDataPath,
    ::testing::Values(UnclosedPath{"AloneInItsFolder", "./modules/solo/b", "modules/solo/b"},
                      UnclosedPath{"BesideOtherModules", "./modules/plain/b", "modules/plain/b"},
                      UnclosedPath{"WithBackslashes", ".\\modules\\plain\\b", "modules/plain/b"},
                      UnclosedPath{"InAnotherCase", "./Modules/Plain/B", "modules/plain/b"}),
    [](const ::testing::TestParamInfo<UnclosedPath>& info) {
      return std::string(info.param.name);
    });

class RemovedModule : public LibraryWithData {};

// A value whose last name is a prefix of the module's file names keeps its
// folder: only a folder the device holds under that whole name is one, a
// file of that name is not.
TEST_F(RemovedModule, AnUnclosedDataPathWithoutSuchAFolderNamesTheFolderAbove) {
  const fs::path dev = here.path() / "dev/lib";
  fs::remove_all(dev / "modules/plain/b");
  writeFile(dev / "mods.d/b.conf", "[b]\nDataPath=./modules/indexed/b/b\n");
  writeFile(dev / "modules/indexed/b/b.dat", "b");
  writeFile(dev / "modules/indexed/b/b", "b");
  downloader("rm mods.d/b.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(before, {{"dev/lib/mods.d/b.conf", ""},
                                         {"dev/lib/modules/indexed/b", ""},
                                         {"dev/lib/modules/indexed/b/b", ""},
                                         {"dev/lib/modules/indexed/b/b.dat", ""}})));
}

// The download program of the first start runs once; the second start's
// removes the module `removed`.
std::string firstThenRemoving(const std::string& first, const std::string& removed) {
  return "if [ ! -e ../changed ]; then\n" + first + ": > ../changed\nelse\nrm -f mods.d/" +
         removed + ".conf\nfi\n";
}

class AcrossTwoStarts : public Install {};

// A first start that broke off in the middle of sending the new module n,
// before its configuration went up, the link gone as its fourth file was
// opened, so that the withdrawal of the three sent never reached the device:
// the second start's download program removes n, and none of them stays.
TEST_F(AcrossTwoStarts, AModuleBegunToBeSentGoesWhole) {
  downloader(
      firstThenRemoving("mkdir -p modules/plain/n\n"
                        "for f in n1 n2 n3 n4; do echo $f > modules/plain/n/$f.dat; done\n"
                        "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n",
                        "n"));
  const Snapshot pristine = snapshotOf(here.path() / "dev", "dev/");
  EXPECT_EXIT(
      {
        faulty.failCall(DeviceOp::openFile, 8);
        faulty.failPath(DeviceOp::deleteFile, ".dat");
        run();
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  ASSERT_FALSE(fs::exists(here.path() / "dev/lib/mods.d/n.conf"));
  ASSERT_EQ(treeOf(here.path() / "dev/lib/modules/plain/n").size(), 3u);
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), pristine);
}

// A first start that moved a to a new folder and sent it, then broke off on
// removing b: the second start's download program removes a, and its files
// go from the new folder too.
TEST_F(AcrossTwoStarts, AModuleMovedAndSentGoesFromItsNewFolder) {
  downloader(
      firstThenRemoving("mkdir -p modules/moved/a\necho 'a moved' > modules/moved/a/a.dat\n"
                        "printf '[a]\\nDataPath=./modules/moved/a/\\n' > mods.d/a.conf\n"
                        "rm mods.d/b.conf\n",
                        "a"));
  EXPECT_EXIT(
      {
        faulty.failPath(DeviceOp::deleteFile, "b.conf");
        run();
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotRemoveModule, "b"));
  ASSERT_EQ(readFile(here.path() / "dev/lib/modules/moved/a/a.dat"), "a moved\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(device(),
            (std::vector<std::string>{"lib/", "lib/mods.d/", "lib/mods.d/c.conf", "lib/modules/",
                                      "lib/modules/moved/", "lib/modules/plain/"}));
}

// The second start is killed after its download program removed the moved
// a, before anything was deleted: the third start, whose working library
// holds a's configuration no more, still knows a's new folder from the
// record.
TEST_F(AcrossTwoStarts, AThirdStartStillKnowsTheFolderAModuleWasMovedTo) {
  downloader(
      firstThenRemoving("mkdir -p modules/moved/a\necho 'a moved' > modules/moved/a/a.dat\n"
                        "printf '[a]\\nDataPath=./modules/moved/a/\\n' > mods.d/a.conf\n"
                        "rm mods.d/b.conf\n",
                        "a"));
  EXPECT_EXIT(
      {
        faulty.failPath(DeviceOp::deleteFile, "b.conf");
        run();
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotRemoveModule, "b"));
  EXPECT_EXIT(
      {
        faulty.atCall(DeviceOp::deleteFile, 1, [] { std::_Exit(9); });
        run();
      },
      ExitedWithCode(9), "");
  ASSERT_EQ(readFile(here.path() / "dev/lib/modules/moved/a/a.dat"), "a moved\n");
  ASSERT_FALSE(fs::exists(here.path() / "desk/mods.d/a.conf"));
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(device(),
            (std::vector<std::string>{"lib/", "lib/mods.d/", "lib/mods.d/c.conf", "lib/modules/",
                                      "lib/modules/moved/", "lib/modules/plain/"}));
}

}  // namespace
