// The smallest cases the run model's property found where the tool and the
// model disagreed, each a row of its own now that they agree.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/model/RunModel.h"
#include "tests/model/ToolRun.h"
#include "tests/support/TestSupport.h"

using namespace zm;

namespace {

using runmodel::LocalChange;

struct Found {
  const char* name;
  // The device's files; a path ending in "/" is an empty folder. A device
  // that holds nothing is refused, as where no card is mounted.
  std::vector<std::pair<std::string, std::string>> device;
  std::vector<LocalChange> download;
};

void PrintTo(const Found& found, std::ostream* out) { *out << found.name; }

LocalChange rm(const std::string& path) { return {LocalChange::removeFile, path, {}}; }
LocalChange write(const std::string& path, const std::string& content) {
  return {LocalChange::writeFile, path, content};
}

class FoundByTheModel : public ::testing::TestWithParam<Found> {};

TEST_P(FoundByTheModel, TheDeviceEndsAsTheModelSays) {
  runmodel::Case run;
  for (const auto& [path, content] : GetParam().device) {
    if (path.back() == '/')
      run.device.makeDirectories(path.substr(0, path.size() - 1));
    else
      run.device.putFile(path, content);
  }
  run.download = GetParam().download;
  InTempDir here;
  std::vector<std::string> order;
  const ToolRun actual = runTool(run, order);
  const std::string found = differences(runmodel::expectedRun(run, order), actual);
  EXPECT_TRUE(found.empty()) << found << describe(run);
}

// Configuration files: [name] and a DataPath.
std::string conf(const std::string& name, const std::string& dataPath) {
  return "[" + name + "]\nDataPath=" + dataPath + "\n";
}
const std::string a = conf("a", "./modules/texts/a/");
const std::string b = conf("b", "./modules/texts/b/");
const std::string c = conf("c", "./modules/c/");
const std::string aBackslashed = conf("a", ".\\modules\\texts\\a\\");
const std::string accented = conf("r\xc3\xa9", "./modules/texts/r\xc3\xa9/");

// The letter before each group names the device-state change that settled it.
INSTANTIATE_TEST_SUITE_P(
    Rows, FoundByTheModel,
    ::testing::Values(
        // k: a DataPath written with backslashes names its folder.
        Found{"BackslashedDataPathOfANewModule",
              {{"memo.txt", "m"}},
              {write("mods.d/a.conf", aBackslashed), write("modules/texts/a/a.dat", "a")}},
        Found{"BackslashedDataPathOfAnUpdate",
              {{"mods.d/a.conf", aBackslashed}, {"modules/texts/a/a.dat", "old"}},
              {write("mods.d/a.conf", aBackslashed + "Version=2\n"),
               write("modules/texts/a/a.dat", "new")}},
        // b: the configuration folder is never a module's data folder.
        Found{"ConfigurationFolderAsDataOfANewModule",
              {{"memo.txt", "m"}},
              {write("mods.d/a.conf", conf("a", "./mods.d/")), write("mods.d/a.dat", "a")}},
        Found{"FolderInTheConfigurationFolderOfANewModule",
              {{"memo.txt", "m"}},
              {write("mods.d/a.conf", conf("a", "./MODS.D/a/")), write("MODS.D/a/a.dat", "a")}},
        Found{"ConfigurationFolderAsDataOfARemovedModule",
              {{"mods.d/a.conf", conf("a", "./mods.d/")}, {"mods.d/b.conf", b}},
              {rm("mods.d/a.conf")}},
        Found{
            "ConfigurationFolderAsDataOfAnUpdateThatChangesCase",
            {{"mods.d/a.conf", conf("a", "./mods.d/")}},
            {rm("mods.d/a.conf"), write("mods.d/A.conf", conf("a", "./mods.d/") + "Version=2\n")}},
        // a: a data folder still in use, or one around or inside one in use, stays.
        Found{"RenameKeepingTheDataFolder",
              {{"mods.d/a.conf", a}, {"modules/texts/a/a.dat", "a"}},
              {rm("mods.d/a.conf"), write("mods.d/b.conf", conf("b", "./modules/texts/a/"))}},
        Found{"RenameKeepingTheDataFolderWithNewData",
              {{"mods.d/a.conf", a}, {"modules/texts/a/a.dat", "a"}},
              {rm("mods.d/a.conf"), write("mods.d/b.conf", conf("b", "./modules/texts/a/")),
               write("modules/texts/a/b.dat", "b")}},
        Found{"NewModuleInsideARemovedModulesFolder",
              {{"mods.d/a.conf", a}, {"modules/texts/a/a.dat", "a"}},
              {rm("mods.d/a.conf"), write("mods.d/b.conf", conf("b", "./modules/texts/a/b/"))}},
        Found{"RemovedModuleInsideAKeptModulesFolder",
              {{"mods.d/a.conf", a},
               {"mods.d/b.conf", conf("b", "./modules/texts/a/b/")},
               {"modules/texts/a/b/b.dat", "b"}},
              {rm("mods.d/b.conf")}},
        Found{"KeptModuleWithItsFilesInModules",
              {{"mods.d/a.conf", a},
               {"modules/texts/a/a.dat", "a"},
               {"mods.d/b.conf", conf("b", "./modules/b")}},
              {rm("mods.d/a.conf")}},
        Found{"NewModuleWithItsFilesInModules",
              {{"mods.d/b.conf", conf("b", "./modules/b")}},
              {rm("mods.d/b.conf"), write("mods.d/c.conf", conf("c", "./modules/c")),
               write("modules/c0.dat", "c")}},
        // c: an empty library is a library.
        Found{"EmptyLibraryOnTheCard",
              {{"Storage Card/mods.d/", ""}},
              {write("mods.d/a.conf", a), write("modules/texts/a/a.dat", "a")}},
        // d: each module is removed from, and sent back to, the library it came from.
        Found{"RemovalsFromBothOfTwoLibraries",
              {{"mods.d/a.conf", a},
               {"modules/texts/a/a.dat", "a"},
               {"mods.d/c.conf", c},
               {"Storage Card/mods.d/b.conf", b},
               {"Storage Card/modules/texts/b/b.dat", "b"}},
              {rm("mods.d/a.conf"), rm("mods.d/b.conf")}},
        Found{"SameModuleInBothLibrariesRemoved",
              {{"mods.d/a.conf", a},
               {"modules/texts/a/a.dat", "a"},
               {"mods.d/c.conf", c},
               {"Storage Card/mods.d/a.conf", a},
               {"Storage Card/modules/texts/a/a.dat", "a"}},
              {rm("mods.d/a.conf")}},
        Found{"UpdatesInBothOfTwoLibraries",
              {{"mods.d/a.conf", a}, {"Storage Card/mods.d/b.conf", b}},
              {write("mods.d/a.conf", a + "Version=2\n"), write("modules/texts/a/a.dat", "a"),
               write("mods.d/b.conf", b + "Version=2\n"), write("modules/texts/b/b.dat", "b")}},
        Found{"UpdatesThatChangeCaseInBothOfTwoLibraries",
              {{"mods.d/a.conf", a}, {"Storage Card/mods.d/b.conf", b}},
              {rm("mods.d/a.conf"), write("mods.d/A.conf", a + "Version=2\n"),
               write("modules/texts/a/a.dat", "a"), rm("mods.d/b.conf"),
               write("mods.d/B.conf", b + "Version=2\n"), write("modules/texts/b/b.dat", "b")}},
        // The model: nested data folders cleared together may leave the outer
        // ones behind empty, as the order of the removals has it.
        Found{"NestedFoldersClearedTogether",
              {{"mods.d/a.conf", a},
               {"mods.d/b.conf", conf("b", "./modules/texts/a/b/")},
               {"mods.d/c.conf", conf("c", "./MODULES/TEXTS/A/B/c/")},
               {"modules/texts/a/b/c/c.dat", "c"},
               {"mods.d/d.conf", c}},
              {rm("mods.d/a.conf"), rm("mods.d/b.conf"), rm("mods.d/c.conf")}},
        // The model: nested folders that two updates move away from are
        // cleared in the order of the uploads, the outer one perhaps first.
        Found{"NestedFoldersMovedAway",
              {{"mods.d/k.conf", conf("k", "./modules/lists/k/")},
               {"mods.d/z.conf", conf("z", "./modules/lists/k/z/")},
               {"modules/lists/k/z/z1.idx", ""}},
              {write("mods.d/k.conf", conf("k", "./modules/texts/k/")),
               write("modules/texts/k/k.dat", "k"),
               write("mods.d/z.conf", conf("z", "./modules/texts/z/")),
               write("modules/texts/z/z.dat", "z")}},
        // An update that drops a file, beside a module sharing its folder.
        Found{"UpdatesDroppingFilesBesideASharedFolder",
              {{"mods.d/a.conf", a},
               {"modules/texts/a/a1.dat", "1"},
               {"modules/texts/a/a2.dat", "2"},
               {"mods.d/b.conf", b},
               {"modules/texts/b/b1.dat", "1"},
               {"modules/texts/b/b2.dat", "2"},
               {"mods.d/s.conf", conf("s", "./modules/texts/b/s")}},
              {write("mods.d/a.conf", a + "Version=2\n"), write("modules/texts/a/a1.dat", "one"),
               write("mods.d/b.conf", b + "Version=2\n"), write("modules/texts/b/b1.dat", "one")}},
        // f: names that differ only in case are one module, beyond ASCII too.
        Found{"AccentedNameChangesCase",
              {{"mods.d/r\xc3\xa9.conf", accented}, {"modules/texts/r\xc3\xa9/r\xc3\xa9.dat", "r"}},
              {rm("mods.d/r\xc3\xa9.conf"), write("mods.d/R\xc3\x89.conf", accented)}}),
    [](const ::testing::TestParamInfo<Found>& info) { return std::string(info.param.name); });

}  // namespace
