#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/FolderDevice.h"
#include "platform/LocalServices.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/devicefiles.h"

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Connects a device made before anything asked for the platform's local
// services, then ends the process with the device still connected.
[[noreturn]] void exitWhileConnected() {
  static FolderDevice device;
  DeviceInitRecord record = {12, 0, 0};
  device.deviceConnect(&record);
  std::exit(record.result == 0 && localServices().waitForEvent(record.event, 0) ? 0 : 1);
}

// Found by fuzzing the folder device: such a device gave its event back, from
// its destructor, to services already destroyed. The sanitized build sees the
// use after free; ctest runs each test in a process of its own, so the
// services are first asked for inside exitWhileConnected.
TEST(StaticLifetimes, ADeviceConnectedAtExitOutlivesNothingItNeeds) {
  InTempDir here;
  fs::create_directory("dev");
  setenv("ZMINSTALL_DEVICE", "dev", 1);
  EXPECT_EXIT(exitWhileConnected(), ExitedWithCode(0), "");
  unsetenv("ZMINSTALL_DEVICE");
}

// What a folder holds: each entry's path below it, and what the entry is.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshotOf(const fs::path& root, const std::string& prefix) {
  Snapshot entries;
  if (!fs::exists(root)) return entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = prefix + entry.path().lexically_relative(root).generic_string();
    if (entry.is_symlink()) {
      entries[path] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[path] = "directory";
    } else {
      const std::string content = readFile(entry.path());
      entries[path] = content.size() <= 80
                          ? "file " + content
                          : "file of " + std::to_string(content.size()) + " bytes, hash " +
                                std::to_string(std::hash<std::string>()(content));
    }
  }
  return entries;
}

// A desktop folder "desk" beside a device folder "dev" whose library in lib/
// holds modules a, b and c, each with one data file, and a folder "outside"
// that nothing may reach.
class Hostile : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directory("desk");
    writeFile("outside/secret.conf", "DataPath=./modules/texts/a/\n");
    for (const char* name : {"a", "b", "c"}) module(name);
    setenv("ZMINSTALL_DEVICE", fs::absolute("dev").c_str(), 1);
    fs::current_path("desk");
    deviceLibraryRoot.clear();
  }
  void TearDown() override { unsetenv("ZMINSTALL_DEVICE"); }

  void module(const std::string& name) {
    writeFile(here.path() / ("dev/lib/mods.d/" + name + ".conf"),
              "[" + name + "]\nDataPath=./modules/texts/" + name + "/\n");
    writeFile(here.path() / ("dev/lib/modules/texts/" + name + "/" + name + ".dat"), name);
  }

  // The download program: a shell script run in the desktop folder.
  void downloader(const std::string& script) {
    writeFile(here.path() / "desk/InstallManager.exe", "#!/bin/sh\nset -e\n" + script);
    chmod((here.path() / "desk/InstallManager.exe").c_str(), 0755);
  }

  void run() { window.onCmdInstall(nullptr, 0, nullptr); }

  // Everything in the device folder, the desktop folder and outside.
  Snapshot state() const {
    Snapshot all = snapshotOf(here.path() / "dev", "dev/");
    all.merge(snapshotOf(here.path() / "desk", "desk/"));
    all.merge(snapshotOf(here.path() / "outside", "outside/"));
    return all;
  }

  ZMInstallMGR& window = testWindow();
  InTempDir here;
  FaultyLocalServices local;
  FaultyDevice faulty;
};

// The state before a run with these entries changed (an empty text: removed).
Snapshot changed(Snapshot state, const Snapshot& changes) {
  for (const auto& [path, what] : changes) {
    if (what.empty())
      state.erase(path);
    else
      state[path] = what;
  }
  return state;
}

// The state less the desktop folder: what a run must not change beyond its own.
Snapshot withoutDesk(Snapshot state) {
  for (auto it = state.begin(); it != state.end();)
    it = it->first.rfind("desk/", 0) == 0 ? state.erase(it) : std::next(it);
  return state;
}

const std::string noMatch =
    errorBox("Process failed", "Failed to make string match for DataPath=.");
const Snapshot libraryCopied{{"desk/mods.d", "directory"},
                             {"desk/mods.d/a.conf", "file [a]\nDataPath=./modules/texts/a/\n"},
                             {"desk/mods.d/b.conf", "file [b]\nDataPath=./modules/texts/b/\n"},
                             {"desk/mods.d/c.conf", "file [c]\nDataPath=./modules/texts/c/\n"},
                             {"desk/modules", "directory"}};

// A configuration file of this size on the device: `entry` at its end, the
// rest of it filler.
std::string configurationOf(std::size_t size, const std::string& entry) {
  std::string text = "[a]\n" + std::string(size - 4 - entry.size(), 'x') + "\n";
  return text.substr(0, size - entry.size()) + entry;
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
  downloader("mkdir -p modules/texts/a\necho new > modules/texts/a/a.dat\n");
  const Snapshot before = state();
  if (GetParam().status == 0) {
    EXPECT_EXIT(run(), ExitedWithCode(0), "");
    EXPECT_EQ(state(), changed(before, {{"dev/lib/modules/texts/a/a.dat", "file new\n"}}));
  } else {
    EXPECT_EXIT(run(), ExitedWithCode(255), noMatch);
    Snapshot after = changed(before, libraryCopied);
    after = changed(after, {{"desk/mods.d/a.conf", "file "},
                            {"desk/modules/texts", "directory"},
                            {"desk/modules/texts/a", "directory"},
                            {"desk/modules/texts/a/a.dat", "file new\n"}});
    EXPECT_EQ(state(), after);
  }
}

const std::string entry = "DataPath=./modules/texts/a/\n";

INSTANTIATE_TEST_SUITE_P(
    Sizes, ConfigurationSize,
    ::testing::Values(SizeCase{"Empty", "", 255},
                      SizeCase{"EntryAcrossTheTenThousandthByte", configurationOf(10001, entry), 0},
                      SizeCase{"OneMebibyteWithTheEntryLast", configurationOf(1048576, entry), 0}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

struct ValueCase {
  const char* name;
  std::string value;   // what follows "DataPath=." in the new a.conf
  std::string folder;  // where the download program puts the module's new file
  Snapshot deviceChanges;
  int status;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class DataPathValue : public Hostile, public ::testing::WithParamInterface<ValueCase> {};

// The download program rewrites a.conf with this value and puts a file where
// the value points: only a directory below the library root is sent, and a
// file without a readable entry ends the run with the no-match box.
TEST_P(DataPathValue, SendsOnlyWhatLiesBelowTheLibraryRoot) {
  const ValueCase& c = GetParam();
  downloader("mkdir -p '" + c.folder + "'\necho n > '" + c.folder + "/new.dat'\nprintf '[a]\\n" +
             c.value + "\\n' > mods.d/a.conf\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(c.status), c.status == 0 ? "" : noMatch);
  EXPECT_EQ(withoutDesk(state()), withoutDesk(changed(before, c.deviceChanges)));
}

const std::string sentConf(const std::string& value) { return "file [a]\n" + value + "\n"; }

INSTANTIATE_TEST_SUITE_P(
    Values, DataPathValue,
    ::testing::Values(
        ValueCase{"ParentComponent", "DataPath=./modules/../../elsewhere/", "../elsewhere", {}, 0},
        ValueCase{"LeadingBackslash", "DataPath=./\\\\modules/texts/a/", "modules/texts/a", {}, 0},
        ValueCase{"LeadingSlash", "DataPath=.//modules/texts/a/", "modules/texts/a", {}, 0},
        ValueCase{"Colon", "DataPath=./modules/texts/a:b/", "modules/texts/a:b", {}, 0},
        ValueCase{"TrailingBlanks",
                  "DataPath=./modules/texts/a/  ",
                  "modules/texts/a",
                  {{"dev/lib/modules/texts/a/new.dat", "file n\n"},
                   {"dev/lib/mods.d/a.conf", sentConf("DataPath=./modules/texts/a/  ")}},
                  0},
        ValueCase{"NoClosingSlash",
                  "DataPath=./modules/texts/a/new",
                  "modules/texts/a",
                  {{"dev/lib/modules/texts/a/new.dat", "file n\n"},
                   {"dev/lib/mods.d/a.conf", sentConf("DataPath=./modules/texts/a/new")}},
                  0},
        ValueCase{"ZeroByteBeforeTheKey",
                  "\\000DataPath=./modules/texts/a/",
                  "modules/texts/a",
                  {},
                  255}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

const char* const updateAAndRemoveB =
    "mkdir -p modules/texts/a\necho new > modules/texts/a/a.dat\nrm -f mods.d/b.conf\n";

TEST_F(Hostile, LinkLoopsAndLinksOutOfTheDeviceAreNeitherFollowedNorChanged) {
  fs::create_directory_symlink(here.path() / "dev/lib", here.path() / "dev/lib/modules/loop");
  fs::create_directory_symlink(here.path() / "dev", here.path() / "dev/top");
  fs::create_directory_symlink(here.path() / "outside", here.path() / "dev/lib/mods.d/out");
  fs::create_symlink(here.path() / "outside/secret.conf", here.path() / "dev/lib/mods.d/s.conf");
  downloader("ls mods.d > ../seen\n" + std::string(updateAAndRemoveB));
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "seen"), "a.conf\nb.conf\nc.conf\n");
  EXPECT_EQ(state(), changed(before, {{"dev/lib/modules/texts/a/a.dat", "file new\n"},
                                      {"dev/lib/mods.d/b.conf", ""},
                                      {"dev/lib/modules/texts/b", ""},
                                      {"dev/lib/modules/texts/b/b.dat", ""}}));
}

// A module whose data directory on the device is a link out of it: its
// upload cannot open its first file there, and its removal finds nothing to
// clear; either way nothing outside changes.
TEST_F(Hostile, ADataDirectoryThatLinksOutOfTheDeviceIsNeverWrittenThrough) {
  for (const char* name : {"a", "b"}) {
    const fs::path data = here.path() / "dev/lib/modules/texts" / name;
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
  EXPECT_EXIT(run(), ExitedWithCode(255),
              errorBox("Process failed",
                       "Sorry, I can't seem able to open destination file file on your mobile "
                       "device for writing"));
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
}

// Directories nested until their paths pass the 260-character buffers: the
// walk passes over what it cannot name, and a library whose files it could
// not name is refused with a box before anything changes.
TEST_F(Hostile, PathsPastTheBuffersArePassedOverOrRefused) {
  std::string deep = "dev/deep";
  while (deep.size() < 300) deep += "/nested-directory";
  writeFile(here.path() / (deep + "/mods.d/x.conf"), "DataPath=./modules/x/\n");
  downloader("ls mods.d > ../seen\n");
  Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "seen"), "a.conf\nb.conf\nc.conf\n");
  EXPECT_EQ(state(), before);

  std::string near = "dev/near";
  while (near.size() < 240) near += "/n";
  const std::string name = std::string(20, 'y') + ".conf";
  writeFile(here.path() / (near + "/mods.d/" + name), "DataPath=./modules/y/\n");
  before = state();
  EXPECT_EXIT(run(), ExitedWithCode(255),
              "^Process failed\nSorry, this path is too long for me:\n.*" + name + "\n$");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
}

// Names holding "\\" cannot be named by a path on either side: the device
// does not list them, the desktop's search passes them over, and nothing of
// them is copied, sent or deleted.
TEST_F(Hostile, NamesHoldingABackslashAreLeftAlone) {
  writeFile(here.path() / "dev/lib/mods.d/x\\y.conf", "DataPath=./modules/texts/a/\n");
  writeFile(here.path() / "dev/odd\\dir/mods.d/z.conf", "DataPath=./modules/z/\n");
  downloader(
      "ls mods.d > ../seen\nmkdir -p modules/texts/p\necho p > modules/texts/p/p.dat\n"
      "printf 'DataPath=./modules/texts/p/\\n' > 'mods.d/p\\q.conf'\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "seen"), "a.conf\nb.conf\nc.conf\n");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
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
            "DataPath=./modules/texts/" + name + "/\n");
  writeFile(here.path() / ("dev/lib/modules/texts/" + name + "/old.dat"), "old");
  downloader("ls mods.d > ../seen\nmkdir -p 'modules/texts/" + name +
             "'\necho new > 'modules/texts/" + name + "/old.dat'\n");
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  const std::string copied = GetParam().holdsTheName ? name + ".conf\n" : "";
  EXPECT_EQ(readFile(here.path() / "seen"), "a.conf\nb.conf\nc.conf\n" + copied);
  Snapshot expected = before;
  if (GetParam().holdsTheName)
    expected["dev/lib/modules/texts/" + name + "/old.dat"] = "file new\n";
  EXPECT_EQ(withoutDesk(state()), withoutDesk(expected));
}

INSTANTIATE_TEST_SUITE_P(Locales, InLocale,
                         ::testing::Values(LocaleCase{"C.UTF-8", true}, LocaleCase{"C", false}));

// The boxes of the failure tables, for the operation whose failure shows them.
namespace box {
const std::string cannotConnect =
    errorBox("CeRapiInit failed", "Sorry, I could not connect to your mobile device");
const std::string noAnswer =
    errorBox("rapiinit failed", "Sorry, I could not connect to\nyour mobile device.");
const std::string cannotList =
    errorBox("CeFindAllFiles Process Failed",
             "Sorry, I can't seem to read the files on your mobile device.");
const std::string cannotOpenOnDevice =
    errorBox("Process failed", "Sorry, I'm struggling to open a file on your mobile device.");
const std::string cannotReadDevice =
    errorBox("Process failed", "Sorry, I can't seem to read the files on your mobile device.");
const std::string cannotWriteDevice =
    errorBox("Process failed",
             "Sorry, I can't seem able to open destination file file on your mobile device for "
             "writing");
const std::string cannotWritePc =
    errorBox("Process failed",
             "Sorry, I can't seem to write\n files to your PC. \n\nDo you have a mods.d directory "
             "where\n you put me?");
const std::string cannotReadModsD =
    errorBox("Process failed",
             "Sorry, I can't seem to read files in your mods.d directory.  Do you have a mods.d "
             "directory where you put me?");
const std::string cannotOpenSource =
    errorBox("Process failed", "Sorry, I can't seem able to open source/host file on PC");
const std::string cannotReadSource =
    errorBox("Process failed",
             "Sorry, I can't seem able to open the source file file on your mobile device for "
             "writing");
const std::string firstCatalogue =
    errorBox("Process failed", "Sorry, I can't seem to open the files in local mods.d directory");
const std::string secondCatalogue =
    errorBox("Process failed", "Sorry, I could not open a\nfile in the mods.d directory.");
const std::string moduleListing = errorBox(
    "Process Failed", "Sorry, I can't seem to read files\nfrom your newly downloaded module.");
const std::string activate =
    errorBox("Process failed", "Sorry, I could not activate\n InstallManager.");
}  // namespace box

// One operation of either side, the boxes its failures may show, and the
// first call to fail (the first local open asks after the desktop reader,
// and its failure is the usual answer).
struct Operation {
  const char* name;
  std::function<void(FaultyDevice&, FaultyLocalServices&, int, std::function<void()>)> atCall;
  std::function<void(FaultyDevice&, FaultyLocalServices&, int)> failCall;
  std::vector<std::string> boxes;
  int firstCall = 1;
};

void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

template <typename Op, Op op>
Operation operation(const char* name, std::vector<std::string> boxes, int firstCall = 1) {
  if constexpr (std::is_same_v<Op, DeviceOp>) {
    return {name,
            [](FaultyDevice& d, FaultyLocalServices&, int nth, std::function<void()> action) {
              d.atCall(op, nth, std::move(action));
            },
            [](FaultyDevice& d, FaultyLocalServices&, int nth) { d.failCall(op, nth); },
            std::move(boxes), firstCall};
  } else {
    return {name,
            [](FaultyDevice&, FaultyLocalServices& l, int nth, std::function<void()> action) {
              l.atCall(op, nth, std::move(action));
            },
            [](FaultyDevice&, FaultyLocalServices& l, int nth) { l.failCall(op, nth); },
            std::move(boxes), firstCall};
  }
}

// One regular expression for any of these boxes, or for no output at all.
std::string anyOf(const std::vector<std::string>& boxes) {
  std::string pattern = "^(";
  for (const std::string& b : boxes) pattern += b.substr(1, b.size() - 2) + "|";
  return pattern + ")$";
}

class FailingInTurn : public Hostile, public ::testing::WithParamInterface<Operation> {
 public:
  void SetUp() override {
    Hostile::SetUp();
    writeFile(here.path() / "dev/lib/modules/texts/a/big.dat", std::string(25000, 'b'));
    downloader(
        "mkdir -p modules/texts/a modules/texts/n\necho new > modules/texts/a/a.dat\n"
        "head -c 25000 /dev/zero > modules/texts/n/n1.dat\necho n > modules/texts/n/n2.dat\n"
        "printf '[n]\\nDataPath=./modules/texts/n/\\n' > mods.d/n.conf\n");
    fs::current_path(here.path());
    fs::create_directory("pristine");
    fs::copy("dev", "pristine/dev", fs::copy_options::recursive);
    fs::copy("desk", "pristine/desk", fs::copy_options::recursive);
  }

  // Puts the device and desktop folders back as they were before any run.
  void restore() {
    fs::current_path(here.path());
    fs::remove_all("dev");
    fs::remove_all("desk");
    fs::remove_all("at-call");
    fs::copy("pristine/dev", "dev", fs::copy_options::recursive);
    fs::copy("pristine/desk", "desk", fs::copy_options::recursive);
    fs::current_path("desk");
  }

  // A run that, when the nth call comes, copies both folders to at-call and
  // ends before the call is made.
  void stopAt(int nth) {
    GetParam().atCall(faulty, local, nth, [this] {
      faulty.settle();
      fs::create_directory(here.path() / "at-call");
      fs::copy(here.path() / "dev", here.path() / "at-call/dev", fs::copy_options::recursive);
      fs::copy(here.path() / "desk", here.path() / "at-call/desk", fs::copy_options::recursive);
      std::_Exit(7);
    });
    run();
  }

  void failAt(int nth) {
    GetParam().failCall(faulty, local, nth);
    run();
  }
};

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Each call of the operation fails in a run of its own. A failure the run
// reports ends it with its box and status 255, and leaves both folders
// exactly as they were when the call came: nothing undone, nothing more
// done. A failure the run passes over comes only in the cleanup, after the
// device has reached what a run without failures leaves on it.
TEST_P(FailingInTurn, EndsWithItsBoxAndLeavesWhatItFound) {
  restore();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  const Snapshot cleanDevice = snapshotOf(here.path() / "dev", "dev/");

  int failures = 0;
  for (int nth = GetParam().firstCall;; ++nth) {
    restore();
    int stop = -1;
    EXPECT_EXIT(
        stopAt(nth), [&stop](int status) { return (stop = exitCode(status)) >= 0; }, "");
    if (stop == 0) break;
    ASSERT_EQ(stop, 7) << "call " << nth;
    const Snapshot atCall = snapshotOf(here.path() / "at-call/dev", "dev/");
    Snapshot atCallAll = atCall;
    atCallAll.merge(snapshotOf(here.path() / "at-call/desk", "desk/"));
    atCallAll.merge(snapshotOf(here.path() / "outside", "outside/"));

    restore();
    int end = -1;
    EXPECT_EXIT(
        failAt(nth), [&end](int status) { return (end = exitCode(status)) >= 0; },
        anyOf(GetParam().boxes))
        << "call " << nth;
    if (end == 0) {
      EXPECT_EQ(atCall, cleanDevice) << "call " << nth << " was passed over before the cleanup";
      EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), cleanDevice) << "call " << nth;
    } else {
      EXPECT_EQ(end, 255) << "call " << nth;
      EXPECT_EQ(state(), atCallAll) << "call " << nth;
      ++failures;
    }
  }
  EXPECT_EQ(failures > 0, !GetParam().boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FailingInTurn,
    ::testing::Values(
        operation<DeviceOp, DeviceOp::connect>("DeviceConnect", {box::cannotConnect}),
        operation<DeviceOp, DeviceOp::findAllFiles>("DeviceList", {box::cannotList}),
        operation<DeviceOp, DeviceOp::openFile>("DeviceOpen",
                                                {box::cannotOpenOnDevice, box::cannotWriteDevice}),
        operation<DeviceOp, DeviceOp::readFile>("DeviceRead", {box::cannotReadDevice}),
        operation<DeviceOp, DeviceOp::writeFile>("DeviceWrite", {box::cannotWriteDevice}),
        operation<LocalOp, LocalOp::waitForEvent>("LocalWaitForDevice", {box::noAnswer}),
        operation<LocalOp, LocalOp::openForReading>("LocalOpen",
                                                    {box::cannotReadModsD, box::cannotOpenSource},
                                                    2),
        operation<LocalOp, LocalOp::createForWriting>("LocalCreate", {box::cannotWritePc}),
        operation<LocalOp, LocalOp::readFile>("LocalRead", {noMatch, box::cannotReadSource}),
        operation<LocalOp, LocalOp::writeFile>("LocalWrite", {box::cannotReadDevice}),
        operation<LocalOp, LocalOp::findFirstFile>(
            "LocalSearch", {box::firstCatalogue, box::secondCatalogue, box::moduleListing}),
        operation<LocalOp, LocalOp::findNextFile>(
            "LocalSearchStep", {box::firstCatalogue, box::secondCatalogue, box::moduleListing}),
        operation<LocalOp, LocalOp::startProcess>("LocalStartDownloader", {box::activate}),
        operation<LocalOp, LocalOp::deleteFile>("LocalDelete", {}),
        operation<LocalOp, LocalOp::removeDirectory>("LocalRemoveDirectory", {})),
    [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// A read that breaks off inside the entry once gave the part before the
// break, which named a folder above the module's own (modules\\texts).
TEST_F(Hostile, AReadThatBreaksOffMidFileGivesNoDataDirectory) {
  writeFile("mods.d/m.conf", configurationOf(10003, entry));
  local.failCall(LocalOp::readFile, 2);
  NarrowPath dir;
  EXPECT_EXIT(window.readDataPath(u"m.conf", dir), ExitedWithCode(255), noMatch);
}

TEST_F(Hostile, FifteenHundredModulesAreAllCataloguedSentAndRemoved) {
  for (int i = 0; i < 1500; ++i) module("m" + std::to_string(i));
  downloader(
      "for i in $(seq 0 2 1498); do mkdir -p modules/texts/m$i; echo new > "
      "modules/texts/m$i/m$i.dat; done\nrm mods.d/m*[13579].conf\n");
  Snapshot expected = state();
  for (int i = 0; i < 1500; ++i) {
    const std::string name = "m" + std::to_string(i);
    const std::string data = "dev/lib/modules/texts/" + name;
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

const char* const updateAAndLockIt =
    "mkdir -p modules/texts/a\necho new > modules/texts/a/a.dat\nchmod 0555 modules/texts/a\n";

// A folder the download program left read-only keeps its files through the
// cleanup; the run has done its work and still ends with status 0.
TEST_F(Hostile, AReadOnlyFolderInTheLibraryStaysBehind) {
  if (geteuid() == 0)
    GTEST_SKIP() << "permissions stop nothing for root: see the fault layer cases";
  downloader(updateAAndLockIt);
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            withoutDesk(changed(before, {{"dev/lib/modules/texts/a/a.dat", "file new\n"}})));
  EXPECT_TRUE(fs::exists(here.path() / "desk/modules/texts/a/a.dat"));
  EXPECT_FALSE(fs::exists(here.path() / "desk/mods.d"));
  fs::permissions(here.path() / "desk/modules/texts/a", fs::perms::owner_all,
                  fs::perm_options::add);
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
  downloader("mkdir -p modules/texts/a\necho new > modules/texts/a/a.dat\n");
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
    ::testing::Values(ReadOnlyCase{"FileInModules",
                                   [](FaultyLocalServices& l) {
                                     l.failPath(LocalOp::deleteFile, "a.dat");
                                   },
                                   0,
                                   "",
                                   {{"dev/lib/modules/texts/a/a.dat", "file new\n"}},
                                   {"InstallManager.exe", "modules", "modules/texts",
                                    "modules/texts/a", "modules/texts/a/a.dat"}},
                      ReadOnlyCase{"ModsDFolder",
                                   [](FaultyLocalServices& l) {
                                     l.failPath(LocalOp::createForWriting, "mods.d\\");
                                   },
                                   255,
                                   box::cannotWritePc,
                                   {},
                                   {"InstallManager.exe", "mods.d", "modules"}}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
