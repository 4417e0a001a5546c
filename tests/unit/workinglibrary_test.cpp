// The working library's life in whole runs: the checks before the
// connection, the marker that tells the tool's own library from a user's, the
// lock that keeps one run per folder, and the cleanup that waits for what
// another program holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/CallLog.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"
#include "transfer/boxes.h"
#include "transfer/cleanup.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

class WorkingLibrary : public Install {};

const char* const markerPath = "modules\\ZMInstallMGR.working";

// The marker of the current directory, made and locked as a running copy
// holds it: through another open file, so this process is refused too.
class RunningCopy {
 public:
  RunningCopy() {
    fs::create_directories("modules");
    EXPECT_EQ(platformLocalServices().lockFile(markerPath, handle), Locking::locked);
  }
  ~RunningCopy() {
    if (handle != invalidLocalHandle) platformLocalServices().closeFile(handle);
  }

 private:
  LocalHandle handle = invalidLocalHandle;
};

// One folder the tool refuses before it connects: what the folder holds, and
// the box.
struct EarlyCase {
  const char* name;
  std::function<void()> arrange;
  box::ExpectedText box;
  bool anotherCopyRuns = false;
};

void PrintTo(const EarlyCase& c, std::ostream* out) { *out << c.name; }

class EarlyBox : public Install, public ::testing::WithParamInterface<EarlyCase> {};

// The device would refuse the connection: a check that came after it would
// show that box instead. Nothing on either side changes.
TEST_P(EarlyBox, ComesBeforeTheConnectionAndChangesNothing) {
  downloader("touch ../ran\n");
  GetParam().arrange();
  std::optional<RunningCopy> other;
  if (GetParam().anotherCopyRuns) other.emplace();
  faulty.failCall(DeviceOp::connect, 1);
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), GetParam().box());
  EXPECT_EQ(state(), before);
  EXPECT_FALSE(fs::exists(here.path() / "ran"));
}

const auto noDownloader = [] { fs::remove("InstallManager.exe"); };
const auto aUsersLibrary = [] {
  writeFile("mods.d/mine.conf", "[mine]\nDataPath=./modules/mine/\n");
  writeFile("modules/mine/mine.dat", "mine");
};

INSTANTIATE_TEST_SUITE_P(
    Folders, EarlyBox,
    ::testing::Values(
        EarlyCase{"NoDownloadProgram", noDownloader, box::cannotActivateHere},
        EarlyCase{"DownloadProgramIsAFolder",
                  [] {
                    fs::remove("InstallManager.exe");
                    fs::create_directory("InstallManager.exe");
                  },
                  box::cannotActivateHere},
        EarlyCase{"ALibraryOfTheUsers", aUsersLibrary, boxOnStderr(boxes::foreignLibrary)},
        EarlyCase{"OnlyAConfigurationFolderThatHoldsSomething",
                  [] { writeFile("mods.d/notes.txt", "n"); }, boxOnStderr(boxes::foreignLibrary)},
        EarlyCase{"OnlyAModulesFolderThatHoldsAnEmptyFolder",
                  [] { fs::create_directories("modules/plain"); },
                  boxOnStderr(boxes::foreignLibrary)},
        EarlyCase{"TheMarkerNameOnAFolder",
                  [] { fs::create_directories("modules/ZMInstallMGR.working"); },
                  boxOnStderr(boxes::foreignLibrary)},
        EarlyCase{"TheMarkerInADeeperFolder",
                  [] { writeFile("modules/plain/ZMInstallMGR.working", ""); },
                  boxOnStderr(boxes::foreignLibrary)},
        EarlyCase{"TheMarkerInTheConfigurationFolder",
                  [] {
                    aUsersLibrary();
                    writeFile("mods.d/ZMInstallMGR.working", "");
                  },
                  boxOnStderr(boxes::foreignLibrary)},
        // A link stands for a folder someone else made, empty or not, with
        // the marker or without.
        EarlyCase{"AConfigurationFolderThatIsALinkToAnEmptyFolder",
                  [] {
                    fs::create_directories("../outside/empty");
                    fs::create_directory_symlink(fs::absolute("../outside/empty"), "mods.d");
                  },
                  boxOnStderr(boxes::foreignLibrary)},
        EarlyCase{"ADataFolderThatIsALinkToAWorkingLibrary",
                  [] {
                    writeFile("../outside/modules/ZMInstallMGR.working", "");
                    writeFile("../outside/modules/plain/a/a.dat", "mine");
                    fs::create_directory_symlink(fs::absolute("../outside/modules"), "modules");
                  },
                  boxOnStderr(boxes::foreignLibrary)},
        EarlyCase{"CopyRunningHere",
                  [] { writeFile("mods.d/a.conf", "[a]\nDataPath=./modules/plain/a/\n"); },
                  boxOnStderr(boxes::alreadyRunning), true},
        EarlyCase{"ReaderFirst",
                  [] {
                    writeFile("Quill.exe", "q");
                    noDownloader();
                    aUsersLibrary();
                  },
                  boxOnStderr(boxes::readerPresent)},
        EarlyCase{"DownloadProgramBeforeTheLibrary",
                  [] {
                    noDownloader();
                    aUsersLibrary();
                  },
                  box::cannotActivateHere},
        EarlyCase{"DownloadProgramBeforeTheRunningCopy", noDownloader, box::cannotActivateHere,
                  true}),
    [](const ::testing::TestParamInfo<EarlyCase>& info) { return std::string(info.param.name); });

// A check before the connection that the system cannot answer: what the
// folder holds, the fault, and the box that takes it for the worse answer.
struct UntoldCase {
  const char* name;
  std::function<void(FaultyLocalServices&)> arrange;
  box::ExpectedText box;
};

void PrintTo(const UntoldCase& c, std::ostream* out) { *out << c.name; }

class UntoldEarlyBox : public Install, public ::testing::WithParamInterface<UntoldCase> {};

// A reader that cannot be told away may be there; a download program that
// cannot be read cannot be started; a folder that cannot be told may be a
// link, or hold someone's library. Nothing on either side changes.
TEST_P(UntoldEarlyBox, TakesTheWorseAnswerAndChangesNothing) {
  downloader("touch ../ran\n");
  GetParam().arrange(local);
  faulty.failCall(DeviceOp::connect, 1);
  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), GetParam().box());
  EXPECT_EQ(state(), before);
  EXPECT_FALSE(fs::exists(here.path() / "ran"));
}

const std::string readerBox = boxOnStderr(boxes::readerPresent);

INSTANTIATE_TEST_SUITE_P(
    Checks, UntoldEarlyBox,
    ::testing::Values(UntoldCase{"AReaderThatDoesNotOpen",
                                 [](FaultyLocalServices& l) {
                                   writeFile("QUILL.EXE", "q");
                                   l.failPath(LocalOp::openForReading, "QUILL.EXE");
                                 },
                                 readerBox},
                      UntoldCase{
                          "AStartFolderThatCannotBeListed",
                          [](FaultyLocalServices& l) { l.failCall(LocalOp::directoryExists, 1); },
                          readerBox},
                      UntoldCase{"ADownloadProgramThatDoesNotOpen",
                                 [](FaultyLocalServices& l) {
                                   l.failPath(LocalOp::openForReading, "InstallManager.exe");
                                 },
                                 box::cannotActivateHere},
                      UntoldCase{"AConfigurationFolderNotToldFromALink",
                                 [](FaultyLocalServices& l) {
                                   fs::create_directory("mods.d");
                                   l.failPath(LocalOp::entryOf, "mods.d");
                                 },
                                 boxOnStderr(boxes::foreignLibrary)},
                      UntoldCase{"ADataFolderThatCannotBeListed",
                                 [](FaultyLocalServices& l) {
                                   writeFile("modules/mine/mine.dat", "mine");
                                   l.failPath(LocalOp::directoryExists, "modules");
                                 },
                                 boxOnStderr(boxes::foreignLibrary)}),
    [](const ::testing::TestParamInfo<UntoldCase>& info) { return std::string(info.param.name); });

// A working library that a run cut short left behind is used as it is: its
// module goes up, and the cleanup takes all of it.
TEST_F(WorkingLibrary, ALeftBehindWorkingLibraryIsFinished) {
  writeFile("modules/ZMInstallMGR.working", "");
  writeFile("mods.d/left.conf", "[left]\nDataPath=./modules/plain/left/\n");
  writeFile("modules/plain/left/left.dat", "left");
  downloader("");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/left/left.dat"), "left");
  EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
}

// A user may have made the folders, empty, after a box asked for mods.d.
TEST_F(WorkingLibrary, EmptyFoldersAreTakenAsTheyAre) {
  fs::create_directory("mods.d");
  fs::create_directory("modules");
  downloader("mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/a/a.dat"), "new\n");
  EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
}

// The calls that make and delete the working library, written to stderr
// as the run exits.
const FaultyLocalServices* logged = nullptr;
void writeTheLibrarysCalls() {
  for (const std::string& call :
       callsOf(logged->log(), {"mkdir", "lock", "create", "delete", "rmdir", "unlock"}))
    std::fprintf(stderr, "%s\n", call.c_str());
}

// The marker comes into modules before mods.d is made or anything is put
// into either folder, and it is the last file deleted, by its lock; the
// record beside it is the first.
TEST_F(WorkingLibrary, TheMarkerIsMadeFirstAndDeletedLast) {
  downloader("mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n");
  logged = &local;
  EXPECT_EXIT(
      {
        std::atexit(writeTheLibrarysCalls);
        run();
      },
      ExitedWithCode(0),
      "^mkdir modules\nlock modules\\\\ZMInstallMGR\\.working\nmkdir mods\\.d\n"
      "(create [^\n]*\n)+(delete [^Z\n]*\n|rmdir [^Z\n]*\n)+"
      "delete modules\\\\ZMInstallMGR\\.record\n"
      "unlock modules\\\\ZMInstallMGR\\.working\nrmdir modules\n$");
}

// A copy that started in the same moment made and locked the marker after
// this one looked: the lock refuses it as it makes the library, before
// anything of the library is made or the device is walked.
TEST_F(WorkingLibrary, ACopyThatLockedTheNewMarkerFirstWins) {
  downloader("touch ../ran\n");
  std::optional<RunningCopy> other;
  local.atCall(LocalOp::createDirectory, 1, [&] { other.emplace(); });
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::alreadyRunning));
  EXPECT_EQ(desk(), (std::vector<std::string>{"InstallManager.exe", "modules/",
                                              "modules/ZMInstallMGR.working"}));
  EXPECT_FALSE(fs::exists(here.path() / "ran"));
}

// How long another program holds which files of the working library, from
// the start of the cleanup, and how the run ends.
struct HoldCase {
  const char* name;
  std::vector<std::pair<std::string, std::uint32_t>> holds;
  std::string box;  // empty: the run ends 0
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.name; }

class HeldInTheCleanup : public Install, public ::testing::WithParamInterface<HoldCase> {};

// The cleanup waits about two seconds in all, however many files are held;
// what is still held then is named in the box, with the modules on the device.
TEST_P(HeldInTheCleanup, WaitsAboutTwoSecondsInAll) {
  downloader("mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n");
  for (const auto& [text, milliseconds] : GetParam().holds) local.holdPath(text, milliseconds);
  if (GetParam().box.empty()) {
    EXPECT_EXIT(run(), ExitedWithCode(0), "");
    EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
  } else {
    EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), GetParam().box);
    EXPECT_TRUE(fs::exists(here.path() / "desk/modules/ZMInstallMGR.working"));
  }
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/a/a.dat"), "new\n");
}

const std::string heldData = "modules\\plain\\a\\a.dat";

INSTANTIATE_TEST_SUITE_P(
    Holds, HeldInTheCleanup,
    ::testing::Values(
        HoldCase{"HalfASecond", {{heldData, 500}}, ""},
        HoldCase{"TwoSeconds", {{heldData, 2000}}, ""},
        HoldCase{
            "JustOverTwoSeconds", {{heldData, 2001}}, boxOnStderr(boxes::cannotDelete, heldData)},
        HoldCase{"TenSeconds", {{heldData, 10000}}, boxOnStderr(boxes::cannotDelete, heldData)},
        HoldCase{"AFolder", {{"modules\\plain\\a", 500}}, ""},
        HoldCase{"AConfigurationFile",
                 {{"mods.d\\b.conf", 10000}},
                 boxOnStderr(boxes::cannotDelete, "mods.d\\b.conf")},
        HoldCase{"TwoFilesTheSecondOverTheWhole",
                 {{"mods.d\\b.conf", 1500}, {heldData, 2500}},
                 boxOnStderr(boxes::cannotDelete, heldData)}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

// A failure that no waiting mends is told at once.
TEST(DeletePatiently, WaitsOnlyForWhatAnotherProgramHolds) {
  InTempDir here;
  writeFile("held.dat", "h");
  writeFile("refused.dat", "r");
  FaultyLocalServices local;
  local.holdPath("held", 120);
  local.failPath(LocalOp::deleteFile, "refused");
  Cleanup cleanup;
  EXPECT_TRUE(deletePatiently("held.dat", Deleted::file, cleanup));
  EXPECT_EQ(local.paused(), 150u);
  EXPECT_FALSE(deletePatiently("refused.dat", Deleted::file, cleanup));
  EXPECT_EQ(local.paused(), 150u);
  EXPECT_STREQ(cleanup.stuck.c_str(), "refused.dat");
  EXPECT_FALSE(fs::exists("held.dat"));
}

// A module whose data lies in modules itself sends its files, never the
// marker or the record beside them.
TEST_F(WorkingLibrary, AModuleWithItsFilesInModulesLeavesTheMarkerBehind) {
  downloader("echo top > modules/top.dat\nprintf 'DataPath=./modules/\\n' > mods.d/top.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/top.dat"), "top\n");
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/modules/ZMInstallMGR.working"));
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/modules/ZMInstallMGR.record"));
}

// Only the marker itself stays: a file of a deeper folder that bears its
// name, and one whose name only begins with it, are a module's own.
TEST_F(WorkingLibrary, FilesNamedLikeTheMarkerElsewhereAreSent) {
  downloader(
      "mkdir -p modules/plain\necho deep > modules/plain/ZMInstallMGR.working\n"
      "echo old > modules/ZMInstallMGR.working.old\n"
      "printf 'DataPath=./modules/plain/\\n' > mods.d/plain.conf\n"
      "printf 'DataPath=./modules/\\n' > mods.d/top.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/ZMInstallMGR.working"), "deep\n");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/ZMInstallMGR.working.old"), "old\n");
}

}  // namespace
