// Links in the working library, as a download program or the user leaves
// them: nothing outside the library reaches the device through one, and the
// cleanup deletes the link, never what it points at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"
#include "transfer/cleanup.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Where the download program's links lead: a folder of the user's beside
// the desktop folder, its path as the script sees it.
const std::string usersFolder = "\"$(cd .. && pwd)/outside\"";

struct LinkCase {
  const char* name;
  std::string script;  // the download program, run in the desktop folder
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class LinkInTheLibrary : public Hostile, public ::testing::WithParamInterface<LinkCase> {};

// The module's box, with nothing of the module on the device changed, nor
// anything outside; every other module was left as it was, so the whole
// device is as before.
TEST_P(LinkInTheLibrary, GetsTheModulesBoxAndSendsNothingOfIt) {
  writeFile(here.path() / "outside/a/a.dat", "the user's own");
  downloader(GetParam().script);
  const Snapshot before = withoutDesk(state());
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), box::moduleListing);
  EXPECT_EQ(withoutDesk(state()), before);
}

const std::string newA = "mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n";

INSTANTIATE_TEST_SUITE_P(
    Links, LinkInTheLibrary,
    ::testing::Values(
        LinkCase{"ADataFileThatLinksOut",
                 newA + "ln -s " + usersFolder + "/secret.conf modules/plain/a/z.dat\n"},
        LinkCase{"ADataFileThatLinksInside", newA + "ln -s a.dat modules/plain/a/z.dat\n"},
        LinkCase{"ADataFolderThatIsALink",
                 "mkdir -p modules/plain\nln -s " + usersFolder + "/a modules/plain/a\n"},
        LinkCase{"AFolderOnTheWayThatIsALink", "ln -s " + usersFolder + " modules/plain\n"},
        LinkCase{"AFolderInTheDataFolderThatIsALink",
                 newA + "ln -s " + usersFolder + " modules/plain/a/more\n"},
        LinkCase{"AConfigurationFileThatIsALink",
                 newA + "rm mods.d/a.conf\nln -s " + usersFolder + "/secret.conf mods.d/a.conf\n"},
        LinkCase{"AConfigurationFileWithoutData",
                 "rm mods.d/c.conf\nln -s " + usersFolder + "/secret.conf mods.d/c.conf\n"},
        LinkCase{"TheConfigurationFolderReplacedByALink",
                 newA + "mv mods.d ../saved\nln -s " + usersFolder + " mods.d\n"},
        LinkCase{
            "TheDataFolderReplacedByALink",
            newA + "mkdir ../saved\nmv modules ../saved/\nln -s " + usersFolder + " modules\n"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The same module without links goes up: the cases above fail for the link.
TEST_F(Hostile, TheModuleOfTheLinkCasesGoesUpWithoutThem) {
  downloader(newA);
  const Snapshot before = withoutDesk(state());
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            changed(before, {{"dev/lib/modules/plain/a/a.dat", "file new\n"}}));
}

// A value without its closing slash names the folder the download program
// filled, as the same value with it does: the module goes up whole.
TEST_F(Hostile, ADataPathWithoutItsClosingSlashSendsTheFolder) {
  downloader(
      "mkdir -p modules/set/shape\necho s > modules/set/shape/shape.dat\n"
      "printf '[shape]\\nDataPath=./modules/set/shape\\n' > mods.d/shape.conf\n"
      "mkdir -p modules/set/form\necho f > modules/set/form/form.dat\n"
      "printf '[form]\\nDataPath=./modules/set/form/\\n' > mods.d/form.conf\n");
  const Snapshot before = withoutDesk(state());
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            changed(before,
                    {{"dev/lib/mods.d/shape.conf", "file [shape]\nDataPath=./modules/set/shape\n"},
                     {"dev/lib/mods.d/form.conf", "file [form]\nDataPath=./modules/set/form/\n"},
                     {"dev/lib/modules/set", "directory"},
                     {"dev/lib/modules/set/shape", "directory"},
                     {"dev/lib/modules/set/shape/shape.dat", "file s\n"},
                     {"dev/lib/modules/set/form", "directory"},
                     {"dev/lib/modules/set/form/form.dat", "file f\n"}}));
}

// A longer key that ends in DataPath, on an earlier line, is another key:
// the module's own entry sends its data.
TEST_F(Hostile, ALongerKeyAheadOfDataPathIsAnotherKey) {
  downloader(newA +
             "printf '[a]\\nOldDataPath=./modules/old/a/\\nDataPath=./modules/plain/a/\\n' > "
             "mods.d/a.conf\n");
  const Snapshot before = withoutDesk(state());
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(
      withoutDesk(state()),
      changed(before, {{"dev/lib/modules/plain/a/a.dat", "file new\n"},
                       {"dev/lib/mods.d/a.conf",
                        "file [a]\nOldDataPath=./modules/old/a/\nDataPath=./modules/plain/a/\n"}}));
}

// A link that stands for the whole tree is deleted itself: the folder it
// points at keeps every file.
TEST(DeleteLocalTree, ALinkStandingForTheTreeIsRemovedItself) {
  InTempDir here;
  writeFile("outside/mine.conf", "DataPath=./modules/mine/\n");
  writeFile("outside/deeper/mine.dat", "mine");
  fs::create_directory_symlink(fs::absolute("outside"), "mods.d");
  const RefuseTooLong refuse = [](const char*, const char*) { FAIL() << "nothing is too long"; };
  Cleanup cleanup;
  EXPECT_TRUE(deleteLocalTree("mods.d", refuse, cleanup));
  EXPECT_FALSE(fs::exists(fs::symlink_status("mods.d")));
  EXPECT_EQ(readFile("outside/mine.conf"), "DataPath=./modules/mine/\n");
  EXPECT_EQ(readFile("outside/deeper/mine.dat"), "mine");
}

}  // namespace
