// The library's layout: its names are told in any case, and a module's data
// directory is read and checked as one value. (Its builders' edges are with
// the other paths too long for their buffers.)
#include "transfer/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/TestSupport.h"
#include "transfer/datadirectory.h"

using namespace zm;

namespace {

// A directory, and the length of its library's root when it is a library's
// configuration folder.
struct FolderCase {
  const char16_t* directory;
  bool configuration;
  // Counts the characters up to and including the backslash before the configuration folder:
  // "\lib\mods.d\" gives 5, for "\lib\". Rows that are no configuration folder hold 0, which is
  // not compared.
  std::size_t rootLength;
};

// Test names hold no backslash.
void PrintTo(const FolderCase& folder, std::ostream* out) {
  std::string shown = utf8(folder.directory);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  *out << shown;
}

class ConfigurationFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ConfigurationFolders, AreTheDirectoriesNamedModsDInAnyCase) {
  WidePath directory;
  directory.assign(GetParam().directory);
  EXPECT_EQ(isConfigurationFolder(directory), GetParam().configuration)
      << utf8(GetParam().directory);
  // The root length is asked for only once the directory is known to be a configuration folder.
  if (GetParam().configuration) {
    EXPECT_EQ(libraryRootLength(directory), GetParam().rootLength);
  }
}

// The whole last name must match, so xmods.d fails, and the closing backslash is required. The
// last row is shorter than "mods.d\" itself, so a comparison counted back from the end must check
// the length first.
INSTANTIATE_TEST_SUITE_P(LayoutDirectories, ConfigurationFolders,
                         ::testing::Values(FolderCase{u"\\lib\\mods.d\\", true, 5},
                                           FolderCase{u"\\mods.d\\", true, 1},
                                           FolderCase{u"\\a\\b\\MODS.D\\", true, 5},
                                           FolderCase{u"\\lib\\Mods.D\\", true, 5},
                                           FolderCase{u"\\lib\\xmods.d\\", false, 0},
                                           FolderCase{u"\\lib\\mods.d", false, 0},
                                           FolderCase{u"\\lib\\mods.d\\x\\", false, 0},
                                           FolderCase{u"\\lib\\mods.e\\", false, 0},
                                           FolderCase{u"ods.d\\", false, 0}));

struct NameCase {
  const char16_t* name;
  bool configuration;
};

void PrintTo(const NameCase& name, std::ostream* out) { *out << utf8(name.name); }

class ConfigurationNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConfigurationNames, EndInConfInAnyCase) {
  EXPECT_EQ(isConfigurationName(GetParam().name), GetParam().configuration)
      << utf8(GetParam().name);
}

// A bare ".conf" counts, as no stem is needed. "conf" is shorter than the ending looked for, and
// "atlas_conf" shows that the dot must be a real dot.
INSTANTIATE_TEST_SUITE_P(LayoutNames, ConfigurationNames,
                         ::testing::Values(NameCase{u"atlas.conf", true},
                                           NameCase{u"ATLAS.CONF", true}, NameCase{u".conf", true},
                                           NameCase{u"conf", false}, NameCase{u"atlas.con", false},
                                           NameCase{u"atlas.confx", false},
                                           NameCase{u"atlas_conf", false}));

// A DataPath entry, and the folder it gives or the reason it is refused.
struct DataCase {
  const char* name;
  const char* value;
  // The expected folder relative to the library root, with backslashes and no closing one. It is
  // left empty, and not compared, where the entry is refused.
  const char* folder;
  DataRefusal refusal;
};

void PrintTo(const DataCase& data, std::ostream* out) { *out << data.name; }

class DataDirectories : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataDirectories, GiveAFolderOnlyBelowTheLibraryRoot) {
  // Must come before writeFile, since both the file written and the lookup in readDataDirectory
  // use paths relative to the current directory.
  InTempDir here;
  writeFile("mods.d/m.conf", std::string("[M]\nDataPath=") + GetParam().value + "\n");
  const DataDirectory data = readDataDirectory(u"m.conf");
  EXPECT_EQ(data.refusal(), GetParam().refusal);
  // A result holds either a folder or a reason for refusal: folder() is null exactly when
  // refusal() is not none.
  if (GetParam().refusal == DataRefusal::none) {
    // ASSERT stops the test here on a null pointer, which the next line would dereference.
    ASSERT_NE(data.folder(), nullptr);
    EXPECT_STREQ(data.folder()->c_str(), GetParam().folder);
  } else {
    EXPECT_EQ(data.folder(), nullptr);
  }
}

// With a closing slash the whole value is the folder. Without one, and with no such folder
// present, the last name is a file prefix and is dropped: "./modules/indexed/glossary/glossary"
// gives "modules\indexed\glossary". In TwoLevelsUp, modules goes one level down and the two ".."
// go two up, ending one above the root.
INSTANTIATE_TEST_SUITE_P(
    LayoutEntries, DataDirectories,
    ::testing::Values(
        DataCase{"AFolder", "./modules/plain/atlas/", "modules\\plain\\atlas", DataRefusal::none},
        DataCase{"AFilePrefix", "./modules/indexed/glossary/glossary", "modules\\indexed\\glossary",
                 DataRefusal::none},
        DataCase{"TheRoot", "./", "", DataRefusal::libraryRoot},
        DataCase{"ASlashFromTheTop", ".//modules/", "", DataRefusal::fromTheTop},
        DataCase{"ABackslashFromTheTop", ".\\\\modules\\", "", DataRefusal::fromTheTop},
        DataCase{"ADrive", "./C:modules/", "", DataRefusal::driveOrStream},
        DataCase{"TwoLevelsUp", "./modules/../../x/", "", DataRefusal::leavesTheLibrary},
        DataCase{"TheConfigurationFolder", "./MODS.D/x/", "", DataRefusal::configurationFolder}));

}  // namespace
