// Whole runs on hostile libraries: configuration files of any size, DataPath
// values that point anywhere, links and loops, paths past the buffers, names
// outside ASCII and read-only folders; a device is never written outside
// its library.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/LocalServices.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"
#include "transfer/boxes.h"
#include "transfer/datadirectory.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Whole runs whose library and device work against the tool.
class Hostile : public LibraryWithData {};

// What the desktop folder holds once the library is copied to it.
const Snapshot libraryCopied{{"desk/mods.d", "directory"},
                             {"desk/mods.d/a.conf", "file [a]\nDataPath=./modules/plain/a/\n"},
                             {"desk/mods.d/b.conf", "file [b]\nDataPath=./modules/plain/b/\n"},
                             {"desk/mods.d/c.conf", "file [c]\nDataPath=./modules/plain/c/\n"},
                             {"desk/modules", "directory"},
                             {"desk/modules/ZMInstallMGR.working", "file "}};

// A configuration file of this size on the device: `entry` on its last line,
// the rest of it filler.
std::string configurationOf(std::size_t size, const std::string& entry) {
  return "[a]\n" + std::string(size - 5 - entry.size(), 'x') + "\n" + entry;
}

struct SizeCase {
  const char* name;
  std::string conf;
  int status;
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

class ConfigurationSize : public Hostile, public ::testing::WithParamInterface<SizeCase> {};

// The whole file travels both ways, and its entry is found wherever it lies;
// a file without one ends the run with the no-match box and sends nothing.
TEST_P(ConfigurationSize, TravelsWholeOrEndsTheRunWithTheNoMatchBox) {
  writeFile(here.path() / "dev/lib/mods.d/a.conf", GetParam().conf);
  downloader("mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n");
  const Snapshot before = state();
  if (GetParam().status == 0) {
    EXPECT_EXIT(run(), ExitedWithCode(0), "");
    EXPECT_EQ(state(), changed(before, {{"dev/lib/modules/plain/a/a.dat", "file new\n"}}));
  } else {
    EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::noDataPath));
    Snapshot after = changed(before, libraryCopied);
    // The marker names the download program, which the box came after.
    after = changed(after, {{"desk/mods.d/a.conf", "file "},
                            {"desk/modules/ZMInstallMGR.working", "file naming a process"},
                            {"desk/modules/plain", "directory"},
                            {"desk/modules/plain/a", "directory"},
                            {"desk/modules/plain/a/a.dat", "file new\n"}});
    const Snapshot now = state();
    ASSERT_EQ(now.count("desk/modules/ZMInstallMGR.record"), 1u);
    after = changed(
        after, {{"desk/modules/ZMInstallMGR.record", now.at("desk/modules/ZMInstallMGR.record")},
                {"dev/lib/ZMInstallMGR.run", std::string("file ") + runId}});
    EXPECT_EQ(now, after);
  }
}

const std::string entry = "DataPath=./modules/plain/a/\n";

INSTANTIATE_TEST_SUITE_P(
    Sizes, ConfigurationSize,
    ::testing::Values(SizeCase{"Empty", "", errorExitStatus},
                      SizeCase{"EntryAcrossTheTenThousandthByte", configurationOf(10001, entry), 0},
                      SizeCase{"OneMebibyteWithTheEntryLast", configurationOf(1048576, entry), 0}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

struct ValueCase {
  const char* name;
  std::string value;   // what follows "DataPath=." in the new a.conf
  std::string folder;  // where the download program puts the module's new file
  Snapshot deviceChanges;
  int status;
  std::string module = "a";  // whose configuration holds the value: a, or a new one
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class DataPathValue : public Hostile, public ::testing::WithParamInterface<ValueCase> {};

// The download program writes the module's configuration with this value
// and puts a file where the value points: only a directory below the library
// root is sent (and then holds the new file alone), and a file without a
// readable entry ends the run with the no-match box.
TEST_P(DataPathValue, SendsOnlyWhatLiesBelowTheLibraryRoot) {
  const ValueCase& c = GetParam();
  downloader("mkdir -p '" + c.folder + "'\necho n > '" + c.folder + "/new.dat'\nprintf '[" +
             c.module + "]\\n" + c.value + "\\n' > mods.d/" + c.module + ".conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(c.status), c.status == 0 ? "" : boxOnStderr(boxes::noDataPath));
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, c.deviceChanges)));
}

const std::string sentConf(const std::string& value) { return "file [a]\n" + value + "\n"; }

INSTANTIATE_TEST_SUITE_P(
    Values, DataPathValue,
    ::testing::Values(
        ValueCase{"ParentComponent", "DataPath=./modules/../../elsewhere/", "../elsewhere", {}, 0},
        ValueCase{"LeadingBackslash", "DataPath=./\\\\modules/plain/a/", "modules/plain/a", {}, 0},
        ValueCase{"LeadingSlash", "DataPath=.//modules/plain/a/", "modules/plain/a", {}, 0},
        ValueCase{"Colon", "DataPath=./modules/plain/a:b/", "modules/plain/a:b", {}, 0},
        ValueCase{"TrailingBlanks",
                  "DataPath=./modules/plain/a/  ",
                  "modules/plain/a",
                  {{"dev/lib/modules/plain/a/new.dat", "file n\n"},
                   {"dev/lib/modules/plain/a/a.dat", ""},
                   {"dev/lib/mods.d/a.conf", sentConf("DataPath=./modules/plain/a/  ")}},
                  0},
        ValueCase{"NoClosingSlash",
                  "DataPath=./modules/plain/a/new",
                  "modules/plain/a",
                  {{"dev/lib/modules/plain/a/new.dat", "file n\n"},
                   {"dev/lib/modules/plain/a/a.dat", ""},
                   {"dev/lib/mods.d/a.conf", sentConf("DataPath=./modules/plain/a/new")}},
                  0},
        ValueCase{"ZeroByteBeforeTheKey",
                  "\\000DataPath=./modules/plain/a/",
                  "modules/plain/a",
                  {},
                  errorExitStatus},
        ValueCase{"ANewModuleAboveTheLibrary",
                  "DataPath=./../outside/",
                  "../outside",
                  {{"outside/new.dat", "file n\n"}},
                  0,
                  "evil"},
        ValueCase{"ANewModuleAboveTheLibraryThroughItsModules",
                  "DataPath=./modules/../../outside/",
                  "../outside",
                  {{"outside/new.dat", "file n\n"}},
                  0,
                  "evil"},
        ValueCase{"ANewModuleWithALeadingSlash",
                  "DataPath=.//modules/evil/",
                  "modules/evil",
                  {},
                  0,
                  "evil"},
        ValueCase{"ANewModuleWithLeadingBackslashes",
                  "DataPath=./\\\\modules\\\\evil/",
                  "modules/evil",
                  {},
                  0,
                  "evil"},
        ValueCase{
            "ANewModuleOnADrive", "DataPath=./C:/modules/evil/", "modules/evil", {}, 0, "evil"},
        ValueCase{"ANewModuleAsTheWholeLibrary", "DataPath=./", "modules/evil", {}, 0, "evil"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

const std::string newA = "mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n";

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

const char* const updateAAndRemoveB =
    "mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\nrm -f mods.d/b.conf\n";

TEST_F(Hostile, LinkLoopsAndLinksOutOfTheDeviceAreNeitherFollowedNorChanged) {
  fs::create_directory_symlink(here.path() / "dev/lib", here.path() / "dev/lib/modules/loop");
  fs::create_directory_symlink(here.path() / "dev", here.path() / "dev/top");
  fs::create_directory_symlink(here.path() / "outside", here.path() / "dev/lib/mods.d/out");
  fs::create_symlink(here.path() / "outside/secret.conf", here.path() / "dev/lib/mods.d/s.conf");
  downloader("ls mods.d > ../seen\n" + std::string(updateAAndRemoveB));
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "seen"), "a.conf\nb.conf\nc.conf\n");
  EXPECT_EQ(state(), changed(before, {{"dev/lib/modules/plain/a/a.dat", "file new\n"},
                                      {"dev/lib/mods.d/b.conf", ""},
                                      {"dev/lib/modules/plain/b", ""},
                                      {"dev/lib/modules/plain/b/b.dat", ""}}));
}

// A module whose data directory on the device is a link out of it: its
// upload cannot open its first file there, and its removal finds nothing to
// clear; either way nothing outside changes.
TEST_F(Hostile, ADataDirectoryThatLinksOutOfTheDeviceIsNeverWrittenThrough) {
  for (const char* name : {"a", "b"}) {
    const fs::path data = here.path() / "dev/lib/modules/plain" / name;
    fs::remove_all(data);
    writeFile(here.path() / "outside" / name / "kept.dat", "k");
    fs::create_directory_symlink(here.path() / "outside" / name, data);
  }
  downloader("rm mods.d/b.conf\n");
  Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(state(), changed(before, {{"dev/lib/mods.d/b.conf", ""}}));

  fs::current_path(here.path() / "desk");
  downloader(updateAAndRemoveB);
  before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWriteDevice));
  // The update took a's configuration off before its first data file: a is
  // absent from the device, its folder and everything outside untouched.
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, {{"dev/lib/mods.d/a.conf", ""}})));
}

struct LocaleCase {
  const char* locale;
  bool holdsTheName;
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.locale; }

class InLocale : public Hostile, public ::testing::WithParamInterface<LocaleCase> {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, GetParam().locale) == nullptr) GTEST_SKIP() << "no such locale";
    Hostile::SetUp();
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    Hostile::TearDown();
  }
};

// A module named outside ASCII: in a locale that holds its name it goes both
// ways like any other; in one that cannot, it is never copied under another
// name and stays on the device as it was.
TEST_P(InLocale, NamesOutsideAsciiTravelOrStayWhereTheyAre) {
  const std::string name = "\xc3\x89vangile-\xe6\x97\xa5\xe6\x9c\xac";
  writeFile(here.path() / ("dev/lib/mods.d/" + name + ".conf"),
            "DataPath=./modules/plain/" + name + "/\n");
  writeFile(here.path() / ("dev/lib/modules/plain/" + name + "/old.dat"), "old");
  downloader("ls mods.d > ../seen\nmkdir -p 'modules/plain/" + name +
             "'\necho new > 'modules/plain/" + name + "/old.dat'\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  const std::string copied = GetParam().holdsTheName ? name + ".conf\n" : "";
  EXPECT_EQ(readFile(here.path() / "seen"), "a.conf\nb.conf\nc.conf\n" + copied);
  Snapshot expected = before;
  if (GetParam().holdsTheName)
    expected["dev/lib/modules/plain/" + name + "/old.dat"] = "file new\n";
  EXPECT_EQ(withoutDesk(state()), withoutDesk(expected));
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale,
                         ::testing::Values(LocaleCase{"C.UTF-8", true}, LocaleCase{"C", false}));

TEST_F(Hostile, FifteenHundredModulesAreAllCataloguedSentAndRemoved) {
  for (int i = 0; i < 1500; ++i) module("m" + std::to_string(i));
  downloader(
      "for i in $(seq 0 2 1498); do mkdir -p modules/plain/m$i; echo new > "
      "modules/plain/m$i/m$i.dat; done\nrm mods.d/m*[13579].conf\n");
  Snapshot expected = state();
  for (int i = 0; i < 1500; ++i) {
    const std::string name = "m" + std::to_string(i);
    const std::string data = "dev/lib/modules/plain/" + name;
    if (i % 2 == 0) {
      expected[data + "/" + name + ".dat"] = "file new\n";
    } else {
      expected.erase("dev/lib/mods.d/" + name + ".conf");
      expected.erase(data);
      expected.erase(data + "/" + name + ".dat");
    }
  }
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(expected));
  EXPECT_EQ(snapshotOf(here.path() / "desk", ""),
            (Snapshot{{"InstallManager.exe", state()["desk/InstallManager.exe"]}}));
}

// True when this process may make a folder read-only by mounting it over
// itself (root, in a mount namespace that allows it).
bool mayMountReadOnly() {
  InTempDir probe;
  fs::create_directory("folder");
  const std::string folder = fs::absolute("folder").string();
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  const bool readOnly =
      mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  umount2(folder.c_str(), MNT_DETACH);
  return readOnly;
}

// A folder the download program left read-only keeps its files through the
// cleanup; the run has done its work and still ends with status 0.
// Permissions stop nothing for root, so for root the download program makes
// the folder read-only for real: a read-only mount of itself.
TEST_F(Hostile, AReadOnlyFolderInTheLibraryStaysBehind) {
  const bool root = geteuid() == 0;
  if (root && !mayMountReadOnly()) GTEST_SKIP() << "root may not mount here: nothing is read-only";
  const fs::path locked = here.path() / "desk/modules/plain/a";
  struct Unlock {
    const fs::path& folder;
    bool mounted;
    ~Unlock() {
      if (mounted) umount2(folder.c_str(), MNT_DETACH);
      std::error_code ignored;
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  } unlock{locked, root};
  downloader("mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n" +
             std::string(root ? "mount --bind modules/plain/a modules/plain/a\n"
                                "mount -o remount,bind,ro modules/plain/a\n"
                              : "chmod 0555 modules/plain/a\n"));
  const Snapshot before = state();
  // The modules went up; the box names the file that stays, and the marker
  // stays with it for the next start.
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::cannotDelete, "modules\\plain\\a\\a.dat"));
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(before, {{"dev/lib/modules/plain/a/a.dat", "file new\n"}})));
  EXPECT_TRUE(fs::exists(here.path() / "desk/modules/plain/a/a.dat"));
  EXPECT_TRUE(fs::exists(here.path() / "desk/modules/ZMInstallMGR.working"));
  EXPECT_FALSE(fs::exists(here.path() / "desk/mods.d"));
}

struct ReadOnlyCase {
  const char* name;
  std::function<void(FaultyLocalServices&)> lock;
  int status;
  std::string box;
  Snapshot deviceChanges;
  std::vector<std::string> deskAfter;  // entries the desktop folder still holds
};

void PrintTo(const ReadOnlyCase& c, std::ostream* out) { *out << c.name; }

class ReadOnlyEntry : public Hostile, public ::testing::WithParamInterface<ReadOnlyCase> {};

// What the operating system would refuse of a read-only entry, the fault
// layer refuses here, root or not.
TEST_P(ReadOnlyEntry, EndsAsTheFailureTablesSay) {
  downloader("mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n");
  GetParam().lock(local);
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(GetParam().status), GetParam().box);
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, GetParam().deviceChanges)));
  std::vector<std::string> desk;
  for (const auto& [path, what] : snapshotOf(here.path() / "desk", "")) desk.push_back(path);
  EXPECT_EQ(desk, GetParam().deskAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ReadOnlyEntry,
    ::testing::Values(
        ReadOnlyCase{"FileInModules",
                     [](FaultyLocalServices& l) { l.failPath(LocalOp::deleteFile, "a.dat"); },
                     errorExitStatus,
                     boxOnStderr(boxes::cannotDelete, "modules\\plain\\a\\a.dat"),
                     {{"dev/lib/modules/plain/a/a.dat", "file new\n"}},
                     {"InstallManager.exe", "modules", "modules/ZMInstallMGR.record",
                      "modules/ZMInstallMGR.working", "modules/plain", "modules/plain/a",
                      "modules/plain/a/a.dat"}},
        ReadOnlyCase{
            "ModsDFolder",
            [](FaultyLocalServices& l) { l.failPath(LocalOp::createForWriting, "mods.d\\"); },
            errorExitStatus,
            boxOnStderr(boxes::cannotWritePc),
            {},
            {"InstallManager.exe", "mods.d", "modules", "modules/ZMInstallMGR.working"}}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
