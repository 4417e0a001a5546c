// Whole runs of updates: the module's folder on the device holds the new
// version's files alone, a folder it moved away from goes, and what another
// module names stays.

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// The device before the run: a, b and c with one data file each,
// and `setup`'s additions; the download program's script; what changes.
struct UpdateCase {
  // Ends the test's name through the lambda that closes the instantiation, so it must be unique
  // among the cases and hold nothing but letters, digits or underscores.
  const char* name;
  // Raw contents, handed to writeFile as they stand; the "file " prefix belongs to deviceChanges
  // alone.
  Snapshot setup;  // below the test's folder, as changed() takes them
  // Shell commands whose paths start at modules or mods.d, while both snapshots name the device's
  // side from dev/lib.
  std::string download;
  // What differs after the run: "file " and the contents for a file, "directory" for a folder, and
  // an empty string for a path that is gone.
  Snapshot deviceChanges;
};

// Without it GoogleTest would print the bytes of the struct, pointers among them, which differ
// from run to run.
void PrintTo(const UpdateCase& c, std::ostream* out) { *out << c.name; }

// The parameter comes through WithParamInterface because LibraryWithData already brings the
// fixture base; TestWithParam would add a second one.
class Update : public LibraryWithData, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(Update, LeavesTheNewVersionAloneInItsFolder) {
  const UpdateCase& c = GetParam();
  for (const auto& [path, content] : c.setup) writeFile(here.path() / path, content);
  downloader(c.download);
  // Taken once the setup and the download program are in place, so neither counts as a change of
  // the run.
  const Snapshot before = state();
  // The run ends in a child process, so what it left on disk is all that can be checked
  // afterwards. The empty pattern accepts any text on stderr.
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  // Whole snapshots are compared, so a file lost or left over that the case does not list fails it
  // too.
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, c.deviceChanges)));
}

const std::string newA = "mkdir -p modules/plain/a\necho new > modules/plain/a/new.dat\n";
const std::string aOld = "dev/lib/modules/plain/a/a.dat";

// a.conf written anew with DataPath `value`, its one file new.dat in `folder`.
std::string movedA(const std::string& value, const std::string& folder) {
  // The doubled backslash reaches the shell as \n, which printf turns into a line break. As the
  // value stands inside printf's quoted format, it may hold no percent sign or single quote.
  return "mkdir -p '" + folder + "'\necho new > '" + folder +
         "/new.dat'\nprintf '[a]\\nDataPath=" + value + "\\n' > mods.d/a.conf\n";
}

// The snapshot entry for a configuration movedA wrote: conf("a", "./modules/moved/a/") gives "file
// [a]\nDataPath=./modules/moved/a/\n".
std::string conf(const std::string& name, const std::string& value) {
  return "file [" + name + "]\nDataPath=" + value + "\n";
}

// Old files stay as soon as another module's DataPath overlaps the folder, compared without case:
// the same folder, one inside it, one around it, or a name prefix such as plain/a/s. A path like
// plain/aa/ shares letters but no folder, so a.dat goes. After a move the old folder goes whole,
// unless another module names it or the new one lies inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Update,
    ::testing::Values(UpdateCase{"AFileTheNewVersionLacksGoes",
                                 {{"dev/lib/modules/plain/a/a.idx", "old index"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"},
                                  {aOld, ""},
                                  {"dev/lib/modules/plain/a/a.idx", ""}}},
                      UpdateCase{"AFileOfBothVersionsIsReplaced",
                                 {},
                                 "mkdir -p modules/plain/a\necho two > modules/plain/a/a.dat\n",
                                 {{aOld, "file two\n"}}},
                      UpdateCase{"AFileInOtherLettersIsTheSameFile",
                                 {},
                                 "mkdir -p modules/plain/a\necho two > modules/plain/a/A.DAT\n",
                                 {{aOld, "file two\n"}}},
                      UpdateCase{"FoldersInsideStay",
                                 {{"dev/lib/modules/plain/a/inner/x.dat", "x"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}, {aOld, ""}}},
                      UpdateCase{"AFolderAnotherModuleSharesKeepsItsFiles",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./MODULES/plain/A/\n"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}}},
                      UpdateCase{"AFolderAnotherModuleNamesAsAPrefixKeepsItsFiles",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/a/s\n"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}}},
                      UpdateCase{
                          "AFolderHoldingAnotherModulesFolderKeepsItsFiles",
                          {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/a/s/\n"}},
                          newA,
                          {{"dev/lib/modules/plain/a/new.dat", "file new\n"}}},
                      UpdateCase{"AFolderInsideAnotherModulesFolderKeepsItsFiles",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/\n"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}}},
                      UpdateCase{"AFolderOnlySharingAPrefixOfItsNameIsNoOnesElse",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/aa/\n"}},
                                 newA,
                                 {{"dev/lib/modules/plain/a/new.dat", "file new\n"}, {aOld, ""}}},
                      UpdateCase{"AMovedFolderGoes",
                                 {},
                                 movedA("./modules/moved/a/", "modules/moved/a"),
                                 {{"dev/lib/mods.d/a.conf", conf("a", "./modules/moved/a/")},
                                  {"dev/lib/modules/moved", "directory"},
                                  {"dev/lib/modules/moved/a", "directory"},
                                  {"dev/lib/modules/moved/a/new.dat", "file new\n"},
                                  {"dev/lib/modules/plain/a", ""},
                                  {aOld, ""}}},
                      UpdateCase{"AMovedFolderAnotherModuleNamesStays",
                                 {{"dev/lib/mods.d/s.conf", "[s]\nDataPath=./modules/plain/a/\n"}},
                                 movedA("./modules/moved/a/", "modules/moved/a"),
                                 {{"dev/lib/mods.d/a.conf", conf("a", "./modules/moved/a/")},
                                  {"dev/lib/modules/moved", "directory"},
                                  {"dev/lib/modules/moved/a", "directory"},
                                  {"dev/lib/modules/moved/a/new.dat", "file new\n"}}},
                      UpdateCase{"AFolderMovedIntoItsOldOneLeavesTheOldFilesBehindItOnly",
                                 {},
                                 movedA("./modules/plain/a/v2/", "modules/plain/a/v2"),
                                 {{"dev/lib/mods.d/a.conf", conf("a", "./modules/plain/a/v2/")},
                                  {"dev/lib/modules/plain/a/v2", "directory"},
                                  {"dev/lib/modules/plain/a/v2/new.dat", "file new\n"},
                                  {aOld, ""}}},
                      UpdateCase{"AFolderMovedOnlyInItsLettersIsTheSameFolder",
                                 {},
                                 movedA("./MODULES/Plain/A/", "MODULES/Plain/A"),
                                 {{"dev/lib/mods.d/a.conf", conf("a", "./MODULES/Plain/A/")},
                                  {"dev/lib/modules/plain/a/new.dat", "file new\n"},
                                  {aOld, ""}}},
                      UpdateCase{"AModuleNotDownloadedAgainKeepsItsFolder",
                                 {},
                                 "printf '[a]\\nDataPath=./modules/moved/a/\\n' > mods.d/a.conf\n",
                                 {}}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

// A fixture without a parameter, since this test has to remove files, which a case's setup can't
// express.
class UpdateOfTheLibrary : public LibraryWithData {};

// A module whose configuration named no data directory before had no
// folder to leave: nothing at the library's top goes.
TEST_F(UpdateOfTheLibrary, AModuleWithoutADataPathBeforeLeavesNoFolder) {
  // If b and c still named folders inside the library, their claim could keep the top's files and
  // hide a wrong deletion.
  for (const char* name : {"b", "c"})
    fs::remove(here.path() / "dev/lib/mods.d" / (std::string(name) + ".conf"));
  writeFile(here.path() / "dev/lib/mods.d/a.conf", "[a]\nVersion=1\n");
  // Lies directly at the library's top, so it would be lost if a missing DataPath were taken for
  // the top folder itself.
  writeFile(here.path() / "dev/lib/readme.txt", "kept");
  downloader(newA + "printf '[a]\\nDataPath=./modules/plain/a/\\n' > mods.d/a.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "dev/lib/readme.txt"), "kept");
  // Shows that the update did go up, so the readme was not kept merely because nothing ran.
  // readFile gives bare contents, without the snapshot's prefix.
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/a/new.dat"), "new\n");
}

}  // namespace
