// A download program left open by a run that broke off: whole runs with real
// processes. The first start is killed while its download program goes on;
// a second start then leaves everything to that program until it has ended.
// Beside them the POSIX services that tell such a program running.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;
using ::testing::KilledBySignal;

extern char** environ;

namespace {

// The start time of the process `pid` as the system reports it: the 22nd
// field of /proc/<pid>/stat, counted after the program's name.
std::uint64_t startTimeOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream fields(line.substr(line.rfind(')') + 1));
  std::string field;
  for (int number = 3; number < 22; ++number) fields >> field;
  std::uint64_t started = 0;
  fields >> started;
  return started;
}

// A process of the test's own, ended and waited for when it goes.
class Sleeper {
 public:
  explicit Sleeper(const char* program = "/bin/sleep") {
    char seconds[] = "60";
    char* argv[] = {const_cast<char*>(program), seconds, nullptr};
    EXPECT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
  }
  ~Sleeper() { end(); }
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  void end() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
  }
  pid_t pid = 0;
};

std::string identityLine(pid_t pid, std::uint64_t started) {
  return std::to_string(pid) + " " + std::to_string(started) + "\n";
}

// The process the marker of the current directory names.
pid_t namedInTheMarker() {
  std::istringstream marker(readFile("modules/ZMInstallMGR.working"));
  pid_t pid = 0;
  marker >> pid;
  return pid;
}

// The state letter of the process `pid`, the third field of its stat.
char stateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t name = line.rfind(')');
  return name == std::string::npos || name + 2 >= line.size() ? '?' : line[name + 2];
}

// A process is told by its id and its start time together, as /proc gives
// them, whatever its program's name holds; once it has ended it runs no
// more, waited for or not.
TEST(PosixProcessIdentity, TellsTheProcessRunningByItsIdAndStartTime) {
  InTempDir here;
  fs::create_symlink("/bin/sleep", "z) 1 (2");
  LocalServices& local = platformLocalServices();
  for (const char* program : {"/bin/sleep", "./z) 1 (2"}) {
    Sleeper sleeper(program);
    const pid_t pid = sleeper.pid;
    ProcessIdentity identity{};
    ASSERT_TRUE(local.identifyProcess(pid, identity)) << program;
    EXPECT_EQ(identity.id, std::uint64_t(pid)) << program;
    EXPECT_EQ(identity.started, startTimeOf(pid)) << program;
    const struct {
      ProcessIdentity asked;
      bool runs;
    } cases[] = {{identity, true},
                 {{identity.id, identity.started + 1}, false},
                 {{identity.id, identity.started - 1}, false},
                 {{identity.id + (std::uint64_t(1) << 32), identity.started}, false},
                 {{0, identity.started}, false}};
    for (const auto& c : cases)
      EXPECT_EQ(local.processRuns(c.asked), c.runs)
          << program << ": " << c.asked.id << " " << c.asked.started;
    kill(pid, SIGKILL);
    for (int look = 0; look < 500 && stateOf(pid) != 'Z'; ++look) usleep(10000);
    ASSERT_EQ(stateOf(pid), 'Z') << program;
    EXPECT_FALSE(local.processRuns(identity)) << program << ", ended";
    sleeper.end();
    EXPECT_FALSE(local.processRuns(identity)) << program << ", waited for";
  }
  ProcessIdentity none{};
  EXPECT_FALSE(local.identifyProcess(invalidLocalHandle, none));
}

// Orphans of the test's children become its own, so that it can wait for a
// download program whose tool was killed.
class DownloaderLeftOpen : public Install {
 protected:
  void SetUp() override {
    Install::SetUp();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }
  void TearDown() override {
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    Install::TearDown();
  }
};

// Waits, a few seconds at most, until the marker names the download program.
constexpr const char* untilNamed =
    "for i in $(seq 500); do [ -s modules/ZMInstallMGR.working ] && break; sleep 0.01; done\n";

// A download program, in bash, that first lets go of every descriptor but
// the standard three it was handed: a death test's parent reads until the
// last of its child's descriptors is closed, and this program outlives the
// child.
void detachedDownloader(const fs::path& at, const std::string& script) {
  writeFile(
      at,
      "#!/bin/bash\nset -e\n"
      "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done\n" +
          script);
  fs::permissions(at, fs::perms::owner_all);
}

// The download program kills the tool that started it, as the task manager
// would, and makes its changes only once the user lets it; each start of
// it is counted.
TEST_F(DownloaderLeftOpen, KeepsTheWorkingLibraryUntilItHasEnded) {
  detachedDownloader(here.path() / "desk/InstallManager.exe",
                     std::string("echo start >> ../starts\n[ -e ../changed ] && exit 0\n") +
                         untilNamed +
                         "kill -9 $PPID\nwhile [ ! -e ../release ]; do sleep 0.02; done\n" +
                         addRemoveAndUpdate + ": > ../changed\n");
  EXPECT_EXIT(run(), KilledBySignal(SIGKILL), "");
  const pid_t left = namedInTheMarker();
  ASSERT_GT(left, 0);
  ASSERT_EQ(kill(left, 0), 0) << "the download program did not stay open";

  const Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::downloaderStillOpen));
  EXPECT_EQ(state(), before);
  EXPECT_EQ(readFile(here.path() / "starts"), "start\n");

  writeFile(here.path() / "release", "");
  int status = -1;
  ASSERT_EQ(waitpid(left, &status, 0), left);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "starts"), "start\nstart\n");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/new/new.dat"), "new\n");
  EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/a/a.dat"), "new a\n");
  EXPECT_FALSE(fs::exists(here.path() / "dev/lib/mods.d/b.conf"));
  EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
}

// What the marker of a working library left behind holds, made from a
// process that runs, and whether the start leaves the library to it.
struct MarkerCase {
  const char* name;
  std::function<std::string(pid_t running, std::uint64_t started)> marker;
  bool refused;
};

void PrintTo(const MarkerCase& c, std::ostream* out) { *out << c.name; }

class MarkerNaming : public Install, public ::testing::WithParamInterface<MarkerCase> {};

// Only a program that runs, named whole, keeps the library; a marker that
// names none whole, or names one that ended or whose id another has since,
// lets the run finish the library as before.
TEST_P(MarkerNaming, KeepsTheLibraryOnlyForTheProgramWhileItRuns) {
  Sleeper running;
  writeFile("mods.d/left.conf", "[left]\nDataPath=./modules/plain/left/\n");
  writeFile("modules/plain/left/left.dat", "left");
  writeFile("modules/ZMInstallMGR.working",
            GetParam().marker(running.pid, startTimeOf(running.pid)));
  downloader("touch ../ran\n");
  const Snapshot before = state();
  if (GetParam().refused) {
    EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::downloaderStillOpen));
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(fs::exists(here.path() / "ran"));
  } else {
    EXPECT_EXIT(run(), ExitedWithCode(0), "");
    EXPECT_EQ(readFile(here.path() / "dev/lib/modules/plain/left/left.dat"), "left");
    EXPECT_EQ(desk(), std::vector<std::string>{"InstallManager.exe"});
    EXPECT_TRUE(fs::exists(here.path() / "ran"));
  }
}

// The identity of a program that has ended: taken before it is waited for.
std::string anEndedProgram(pid_t, std::uint64_t) {
  pid_t pid = 0;
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return "";
  const std::string line = identityLine(pid, startTimeOf(pid));
  waitpid(pid, nullptr, 0);
  return line;
}

INSTANTIATE_TEST_SUITE_P(
    Markers, MarkerNaming,
    ::testing::Values(
        MarkerCase{"TheProgramStillOpen", identityLine, true},
        MarkerCase{"ItsIdTakenSinceByAnother",
                   [](pid_t pid, std::uint64_t started) { return identityLine(pid, started - 1); },
                   false},
        MarkerCase{"AProgramThatEnded", anEndedProgram, false},
        MarkerCase{"Empty", [](pid_t, std::uint64_t) { return std::string(); }, false},
        MarkerCase{"TheOpenProgramCutShort",
                   [](pid_t pid, std::uint64_t started) {
                     const std::string line = identityLine(pid, started);
                     return line.substr(0, line.size() - 1);
                   },
                   false},
        MarkerCase{"TheOpenProgramAfterOtherText",
                   [](pid_t pid, std::uint64_t started) {
                     return "InstallManager " + identityLine(pid, started);
                   },
                   false}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

// The marker names the program by the process id and start time that /proc
// gives it, from the moment it has started.
TEST_F(DownloaderLeftOpen, TheMarkerNamesTheProgramWhileItIsOpen) {
  downloader(std::string(untilNamed) +
             "cat modules/ZMInstallMGR.working > ../named\n"
             "echo \"$$ $(cut -d ' ' -f 22 /proc/$$/stat)\" > ../seen\n");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "named"), readFile(here.path() / "seen"));
  EXPECT_NE(readFile(here.path() / "seen"), "");
}

}  // namespace
