// Whole runs from the install command: what is sent, removed and cleaned up,
// the failures of the procedure with their boxes, and how the download
// program ends.
#include <fx.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FolderDevice.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"
#include "transfer/boxes.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Runs the whole install procedure against folders on disk and checks what it leaves on the device
// and on the desktop. Each test gives downloader() a shell script that stands in for the download
// program, may arm a fault on faulty or local, and then calls run() inside EXPECT_EXIT. That macro
// runs it in a child process, so scripts and faults must be set up beforehand, and the checks
// afterwards can see only files, the exit status and stderr. The three parameterised suites put
// tables of failures, program endings and thrown values through the same path.
TEST_F(Install, SendsNewDataRemovesDeletedModulesAndCleansUp) {
  downloader(addRemoveAndUpdate);
  faulty.announceDisconnects();
  // The connection is ended once, at the end of the run.
  EXPECT_EXIT(run(), ExitedWithCode(0), "^disconnect\n$");
  // The listing is complete, so it also proves removals: b.conf and any data folder of b must be
  // gone, while c.conf stays although c has no data folder here.
  EXPECT_EQ(device(),
            (std::vector<std::string>{
                "lib/", "lib/mods.d/", "lib/mods.d/a.conf", "lib/mods.d/c.conf",
                "lib/mods.d/new.conf", "lib/modules/", "lib/modules/plain/", "lib/modules/plain/a/",
                "lib/modules/plain/a/a.dat", "lib/modules/plain/new/",
                "lib/modules/plain/new/new.dat", "lib/modules/plain/new/new.idx"}));
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/a/a.dat"), "new a\n");
  EXPECT_EQ(readFile(here.path() / "dev/lib/mods.d/new.conf"),
            "[new]\nDataPath=./modules/plain/new/\n");
  // The copied library, the record and the marker all have to be gone; the download program itself
  // is kept.
  EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
}

TEST_F(Install, TheDownloadProgramSeesTheCopiedLibrary) {
  // The script runs in the desktop folder, so ../seen lands beside it. A start under any name but
  // ./InstallManager.exe would append that name to the file, so the one comparison below checks
  // both the copied files and the way the program was started.
  downloader(
      "ls mods.d > ../seen; [ \"$0\" = './InstallManager.exe' ] || echo \"$0\" >> ../seen\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "seen"), "a.conf\nb.conf\nc.conf\n");
}

// If names were compared exactly, a.conf would look deleted and A.conf new, and the removal would
// take the data of a module that is still wanted.
TEST_F(Install, ARenameThatOnlyChangesCaseKeepsTheModule) {
  downloader("mv mods.d/a.conf mods.d/A.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_TRUE(fs::exists(here.path() / "dev/lib/modules/plain/a/a.dat"));
  EXPECT_TRUE(fs::exists(here.path() / "dev/lib/mods.d/a.conf"));
}

// Names ignore case on the desktop's side too: capitals are catalogued,
// sent and removed like any other name.
TEST_F(Install, ConfigurationFilesNamedInCapitalsAreSentAndRemoved) {
  writeFile(here.path() / "dev/lib/mods.d/D.CONF", "[d]\nDataPath=./modules/plain/d/\n");
  writeFile(here.path() / "dev/lib/modules/plain/d/d.dat", "d");
  writeFile(here.path() / "dev/lib/mods.d/E.Conf", "[e]\nDataPath=./modules/plain/e/\n");
  writeFile(here.path() / "dev/lib/modules/plain/e/e.dat", "old e");
  // One capitalised name goes through each path: D.CONF is deleted and must be removed from the
  // device, while E.Conf stays and has its data replaced.
  downloader("rm mods.d/D.CONF\nmkdir -p modules/plain/e\necho 'new e' > modules/plain/e/e.dat\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(treeOf(here.path() / "dev/lib/mods.d"),
            (std::vector<std::string>{"E.Conf", "a.conf", "b.conf", "c.conf"}));
  // Removing a module takes its data folder along with its configuration file.
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/modules/plain/d"));
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/e/e.dat"), "new e\n");
}

// A configuration folder that holds files, but no configuration file, is an
// empty library: the first module goes into it.
TEST_F(Install, ALibraryWithoutConfigurationFilesTakesTheFirstModule) {
  // The old folder goes first, so that the two files written next are its whole content. The name
  // a.conf.old contains .conf but does not end in it, so it must not count as a configuration
  // file.
  fs::remove_all(here.path() / "dev/lib/mods.d");
  writeFile(here.path() / "dev/lib/mods.d/readme.txt", "n");
  writeFile(here.path() / "dev/lib/mods.d/a.conf.old", "[a]\nDataPath=./modules/plain/a/\n");
  // The redirection into mods.d fails if that folder is missing, so the run must have created it
  // on the desktop even with no configuration file to copy.
  downloader(
      "mkdir -p modules/plain/first\necho f > modules/plain/first/f.dat\n"
      "printf 'DataPath=./modules/plain/first/\\n' > mods.d/first.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(treeOf(here.path() / "dev/lib/mods.d"),
            (std::vector<std::string>{"a.conf.old", "first.conf", "readme.txt"}));
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/first/f.dat"), "f\n");
  // The data of a stays: only a.conf.old still names it, and that file is not catalogued, so its
  // module cannot be taken for a deleted one.
  EXPECT_TRUE(fs::exists(here.path() / "dev/lib/modules/plain/a/a.dat"));
  EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
}

TEST_F(Install, MoreThanNineHundredNinetyNineModulesAreAllCatalogued) {
  // Names run from m0 to m1199, which with a, b and c makes 1203 configuration files. A module
  // missed by the first catalogue would not be noticed as deleted, and its file would still be in
  // the listing checked at the end.
  for (int i = 0; i < 1200; ++i)
    writeFile(here.path() / ("dev/lib/mods.d/m" + std::to_string(i) + ".conf"),
              "DataPath=./modules/m/\n");
  downloader("rm mods.d/m*.conf\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(treeOf(here.path() / "dev/lib/mods.d"),
            (std::vector<std::string>{"a.conf", "b.conf", "c.conf"}));
}

// One failure of the procedure: how it is brought about, the box, and what
// the desktop folder holds afterwards.
struct Failure {
  const char* name;
  std::function<void(Install&, FaultyDevice&, FaultyLocalServices&)> arrange;
  box::ExpectedText stderrText;
  std::vector<std::string> deskAfter;
};

// GoogleTest finds this through the argument's namespace; without it a failing case would be shown
// as raw bytes.
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class InstallFailure : public Install, public ::testing::WithParamInterface<Failure> {};

TEST_P(InstallFailure, ShowsItsBoxAndLeavesTheRest) {
  downloader(addRemoveAndUpdate);
  faulty.announceDisconnects();
  GetParam().arrange(*this, faulty, local);
  const std::vector<std::string> deviceBefore = device();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), GetParam().stderrText());
  EXPECT_EQ(desk(), GetParam().deskAfter);
  // Nothing is removed before every upload is done, and a module that fails
  // leaves nothing of itself: at most "a", whole, went up before it.
  EXPECT_EQ(withoutRunMark(device()), deviceBefore);
  const std::string a = readFile(here.path() / "dev/lib/modules/plain/a/a.dat");
  EXPECT_TRUE(a == "old a" || a == "new a\n") << a;
}

// The box, then `after` on stderr.
std::string boxThen(const Box& box, const std::string& after = "") {
  std::string pattern = boxOnStderr(box);
  pattern.pop_back();
  return pattern + after + "$";
}

// The desktop before anything is copied to it, and again after a successful run has cleaned up.
const std::vector<std::string> onlyTheDownloader{"InstallManager.exe"};
const std::vector<std::string> copiedLibrary{"InstallManager.exe",
                                             "mods.d/",
                                             "mods.d/a.conf",
                                             "mods.d/b.conf",
                                             "mods.d/c.conf",
                                             "modules/",
                                             "modules/ZMInstallMGR.working"};
// The same once the download program was to start: the record beside the marker.
const std::vector<std::string> copiedAndRecorded{"InstallManager.exe",
                                                 "mods.d/",
                                                 "mods.d/a.conf",
                                                 "mods.d/b.conf",
                                                 "mods.d/c.conf",
                                                 "modules/",
                                                 "modules/ZMInstallMGR.record",
                                                 "modules/ZMInstallMGR.working"};
const auto none = [](Install&, FaultyDevice&, FaultyLocalServices&) {};

INSTANTIATE_TEST_SUITE_P(
    Table, InstallFailure,
    ::testing::Values(
        Failure{"ReaderInTheFolder",
                [](Install&, FaultyDevice&, FaultyLocalServices&) { writeFile("Quill.exe", "q"); },
                boxThen(boxes::readerPresent),
                {"InstallManager.exe", "Quill.exe"}},
        Failure{"ReaderInCapitalsInTheFolder",
                [](Install&, FaultyDevice&, FaultyLocalServices&) { writeFile("QUILL.EXE", "q"); },
                boxThen(boxes::readerPresent),
                {"InstallManager.exe", "QUILL.EXE"}},
        Failure{"ConnectionRefused",
                [](Install&, FaultyDevice& d, FaultyLocalServices&) {
                  d.failCall(DeviceOp::connect, 1);
                },
                boxThen(boxes::cannotConnect, "disconnect\n"), onlyTheDownloader},
        Failure{"DeviceNeverAnswers",
                [](Install&, FaultyDevice& d, FaultyLocalServices& l) {
                  d.neverSignal();
                  l.announceWaits();
                },
                "^wait 10000\n" + boxThen(boxes::noAnswer, "disconnect\n").substr(1),
                onlyTheDownloader},
        Failure{"DeviceFolderMissing",
                [](Install&, FaultyDevice&, FaultyLocalServices&) {
                  setenv(deviceFolderVariable, "/nonexistent/device", 1);
                },
                "^ZMInstallMGR: the device folder /nonexistent/device is missing\n" +
                    boxThen(boxes::noAnswer, "disconnect\n").substr(1),
                onlyTheDownloader},
        Failure{"DownloaderWontStart",
                [](Install&, FaultyDevice&, FaultyLocalServices&) {
                  chmod("InstallManager.exe", 0644);
                },
                box::cannotActivateHere, copiedAndRecorded},
        Failure{"EveryModuleDeleted",
                [](Install& t, FaultyDevice&, FaultyLocalServices&) {
                  t.downloader("rm mods.d/*.conf\n");
                },
                boxThen(boxes::secondCatalogue),
                {"InstallManager.exe", "mods.d/", "modules/", "modules/ZMInstallMGR.record",
                 "modules/ZMInstallMGR.working"}},
        Failure{"DataDirectoryCannotBeSearched",
                [](Install&, FaultyDevice&, FaultyLocalServices& l) {
                  l.failPath(LocalOp::findFirstFile, "modules\\plain\\new\\*");
                },
                boxThen(boxes::cannotReadModule),
                {"InstallManager.exe", "mods.d/", "mods.d/a.conf", "mods.d/c.conf",
                 "mods.d/new.conf", "modules/", "modules/ZMInstallMGR.record",
                 "modules/ZMInstallMGR.working", "modules/plain/", "modules/plain/a/",
                 "modules/plain/a/a.dat", "modules/plain/a/sub/", "modules/plain/a/sub/inner.dat",
                 "modules/plain/new/", "modules/plain/new/new.dat", "modules/plain/new/new.idx"}}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(Install, AFailedStartOfTheProcessShowsItsBox) {
  downloader("");
  local.failCall(LocalOp::startProcess, 1);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), box::cannotActivateHere());
}

// A start the user declined to give the rights it needs has a box of its own.
TEST_F(Install, ADeclinedStartOfTheProcessShowsItsBox) {
  downloader("");
  local.failStartsAs(ProcessStart::declined);
  local.failCall(LocalOp::startProcess, 1);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxThen(boxes::elevationDeclined));
  EXPECT_EQ(desk(), copiedAndRecorded);
}

// How a real download program ends, after its changes to the working library.
struct DownloaderEnd {
  const char* name;
  const char* last;  // its last command
  // True when a signal ends the program, whatever the signal; an exit status, even an unusual one,
  // does not count as a crash.
  bool crashes;
};

void PrintTo(const DownloaderEnd& end, std::ostream* out) { *out << end.name; }

class HowTheDownloaderEnds : public Install, public ::testing::WithParamInterface<DownloaderEnd> {};

// After a crash the working library may be anything: the device keeps every
// byte, and the working library stays as the program left it.
TEST_P(HowTheDownloaderEnds, OnlyACrashLeavesTheDeviceAsItWas) {
  downloader(std::string("ulimit -c 0\n") + addRemoveAndUpdate + GetParam().last + "\n");
  const Snapshot before = snapshotOf(here.path() / "dev", "dev/");
  if (GetParam().crashes) {
    EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::downloaderCrashed));
    EXPECT_EQ(withoutRunMark(snapshotOf(here.path() / "dev", "dev/")), before);
    EXPECT_TRUE(fs::exists(here.path() / "desk/mods.d/new.conf"));
    EXPECT_FALSE(fs::exists(here.path() / "desk/mods.d/b.conf"));
  } else {
    EXPECT_EXIT(run(), ExitedWithCode(0), "");
    EXPECT_TRUE(fs::exists(here.path() / "dev/lib/mods.d/new.conf"));
    EXPECT_FALSE(fs::exists(here.path() / "dev/lib/mods.d/b.conf"));
    EXPECT_EQ(desk(), onlyTheDownloader);
  }
}

// 139 is what a shell reports for a program that a SIGSEGV ended, but as an
// exit status of its own it is an ordinary one.
INSTANTIATE_TEST_SUITE_P(Table, HowTheDownloaderEnds,
                         ::testing::Values(DownloaderEnd{"Segfault", "kill -SEGV $$", true},
                                           DownloaderEnd{"Killed", "kill -KILL $$", true},
                                           DownloaderEnd{"Terminated", "kill -TERM $$", true},
                                           DownloaderEnd{"ExitsWith3", "exit 3", false},
                                           DownloaderEnd{"ExitsWith139", "exit 139", false}),
                         [](const ::testing::TestParamInfo<DownloaderEnd>& info) {
                           return std::string(info.param.name);
                         });

struct ThrownCase {
  const char* name;
  std::function<void()> thrower;
  std::string what;  // what the box says of it
};

void PrintTo(const ThrownCase& c, std::ostream* out) { *out << c.name; }

class ThrownInTheRun : public Install, public ::testing::WithParamInterface<ThrownCase> {};

// Whatever is thrown in the procedure ends the run with the box and -1,
// never without a box: here as the download program is started.
TEST_P(ThrownInTheRun, EndsItWithTheBox) {
  downloader("touch ../ran\n");
  local.atCall(LocalOp::startProcess, 1, GetParam().thrower);
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::unexpectedFailure, GetParam().what));
  EXPECT_FALSE(fs::exists(here.path() / "ran"));
}

// The text of bad_alloc depends on the standard library, so the row asks for it instead of
// spelling it out. An int carries no text, so that row expects a fixed phrase.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ThrownInTheRun,
    ::testing::Values(
        ThrownCase{"AStandardException", [] { throw std::runtime_error("the disk said no"); },
                   "the disk said no"},
        ThrownCase{"OutOfMemory", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
        ThrownCase{"AToolkitException", [] { throw FXException("the toolkit said no"); },
                   "the toolkit said no"},
        ThrownCase{"AnythingElse", [] { throw 27; }, "an exception of no known kind"}),
    [](const ::testing::TestParamInfo<ThrownCase>& info) { return std::string(info.param.name); });

}  // namespace
