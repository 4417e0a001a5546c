// The POSIX desktop services on the real file system: what the fault layer
// stands in for elsewhere.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/LocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/PathBuffer.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

// A read the kernel refuses is a failed read, never the end of the file:
// /proc/self/mem opens, but reading it at offset 0 fails with EIO.
// The folder the download program's box names, whole; "." where it is gone.
TEST(PosixLocalServices, TheCurrentDirectoryIsItsFullPath) {
  InTempDir here;
  EXPECT_EQ(platformLocalServices().currentDirectory(), fs::current_path().string());
  EXPECT_EXIT(
      {
        fs::create_directory("gone");
        fs::current_path("gone");
        fs::remove(fs::current_path());
        std::fprintf(stderr, "%s", platformLocalServices().currentDirectory().c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^\\.$");
}

TEST(PosixLocalServices, AReadErrorIsAFailedRead) {
  LocalServices& local = platformLocalServices();
  const LocalHandle file = local.openForReading("/proc/self/mem");
  ASSERT_NE(file, invalidLocalHandle);
  char buffer[16];
  std::uint32_t got = 99;
  EXPECT_FALSE(local.readFile(file, buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
  local.closeFile(file);
}

// A file takes the place of another in one step, into another folder too;
// a missing one replaces nothing.
struct LookCase {
  const char* path;
  Presence directory;
  LocalEntry entry;
};

// Nothing there only where the system says so (ENOENT, ENOTDIR); a loop of
// links or a name too long for the system cannot be told, and never passes
// for absent.
TEST(PosixLocalServices, ALookTellsNothingThereOnlyWhenTheSystemSaysSo) {
  InTempDir here;
  LocalServices& local = platformLocalServices();
  fs::create_directory("folder");
  writeFile("file", "f");
  fs::create_symlink("loop", "loop");
  const std::string tooLong = "folder\\" + std::string(300, 'n');
  for (const LookCase& c : {LookCase{"folder", Presence::there, LocalEntry::directory},
                            LookCase{"file", Presence::absent, LocalEntry::file},
                            LookCase{"missing", Presence::absent, LocalEntry::none},
                            LookCase{"file\\inside", Presence::absent, LocalEntry::none},
                            LookCase{"missing\\inside", Presence::absent, LocalEntry::none},
                            LookCase{"loop", Presence::unknown, LocalEntry::link},
                            LookCase{"loop\\inside", Presence::unknown, LocalEntry::unknown},
                            LookCase{tooLong.c_str(), Presence::unknown, LocalEntry::unknown}}) {
    EXPECT_EQ(local.directoryExists(c.path), c.directory) << c.path;
    EXPECT_EQ(local.entryOf(c.path), c.entry) << c.path;
  }
}

// A folder its user may not list (mode 000), looked at by a user without
// the right to override it, as root has: it is there, but cannot be told
// listed, nor what lies in it.
TEST(PosixLocalServices, AFolderWithoutTheRightToListItCannotBeTold) {
  InTempDir here;
  fs::create_directories("locked/inside");
  chmod(here.path().c_str(), 0755);
  chmod("locked", 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    LocalServices& local = platformLocalServices();
    const bool told = local.directoryExists("locked") == Presence::unknown &&
                      local.entryOf("locked\\inside") == LocalEntry::unknown &&
                      local.entryOf("locked") == LocalEntry::directory;
    _exit(told ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod("locked", 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PosixLocalServices, AFileReplacesAnotherWhole) {
  InTempDir here;
  LocalServices& local = platformLocalServices();
  fs::create_directory("modules");
  writeFile("new.tmp", "new");
  writeFile("modules/kept.rec", "old and longer");
  EXPECT_TRUE(local.replaceFile("new.tmp", "modules\\kept.rec"));
  EXPECT_EQ(readFile("modules/kept.rec"), "new");
  EXPECT_FALSE(fs::exists("new.tmp"));
  EXPECT_FALSE(local.replaceFile("new.tmp", "modules\\kept.rec"));
  EXPECT_EQ(readFile("modules/kept.rec"), "new");
}

// A file written anew holds only what is written now: one a run that broke
// off left longer keeps none of its bytes past the new end.
TEST(PosixLocalServices, AFileWrittenAnewKeepsNothingOfTheOldOne) {
  InTempDir here;
  LocalServices& local = platformLocalServices();
  fs::create_directory("mods.d");
  writeFile("mods.d/left.new", "left by a run that broke off, and longer");
  const LocalHandle file = local.createForWriting("mods.d\\left.new");
  ASSERT_NE(file, invalidLocalHandle);
  std::uint32_t written = 0;
  EXPECT_TRUE(local.writeFile(file, "new", 3, written));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(local.closeFile(file));
  EXPECT_EQ(readFile("mods.d/left.new"), "new");
}

// As on Windows, a pattern matches names without regard to case.
TEST(PosixLocalServices, PatternsMatchInAnyLetterCase) {
  InTempDir here;
  for (const char* name : {"X.CONF", "y.conf", "Z.Conf", "notes.txt"}) writeFile(name, "x");
  LocalServices& local = platformLocalServices();
  std::set<std::string> found;
  LocalFindData entry;
  const LocalHandle search = local.findFirstFile("*.conf", entry);
  ASSERT_NE(search, invalidLocalHandle);
  do found.insert(entry.name);
  while (local.findNextFile(search, entry) == FindStep::found);
  local.findClose(search);
  EXPECT_EQ(found, (std::set<std::string>{"X.CONF", "Z.Conf", "y.conf"}));
}

// How a process ended, as its wait tells: only a signal is a crash.
struct ProcessEnding {
  const char* script;
  ProcessEnd end;
};

// The case by what it holds, the same in every run.
void PrintTo(const ProcessEnding& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.script));
}

class PosixProcessEnd : public ::testing::TestWithParam<ProcessEnding> {};

TEST_P(PosixProcessEnd, OnlyASignalIsACrash) {
  InTempDir here;
  writeFile("InstallManager.exe", std::string("#!/bin/sh\nulimit -c 0\n") + GetParam().script);
  chmod("InstallManager.exe", 0755);
  LocalServices& local = platformLocalServices();
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(local.startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::started);
  EXPECT_EQ(local.waitForProcess(started.process), GetParam().end);
}

INSTANTIATE_TEST_SUITE_P(Table, PosixProcessEnd,
                         ::testing::Values(ProcessEnding{"exit 0", ProcessEnd::exited},
                                           ProcessEnding{"exit 1", ProcessEnd::exited},
                                           ProcessEnding{"exit 139", ProcessEnd::exited},
                                           ProcessEnding{"kill -SEGV $$", ProcessEnd::crashed},
                                           ProcessEnding{"kill -KILL $$", ProcessEnd::crashed}));

// A window service that counts its calls and, at the call `release`, lets
// the child waited for end: it makes the file "go-on" that the child waits
// for. The wait must outlast that many steps, whatever their length.
class ReleasingWindow : public WindowService {
 public:
  explicit ReleasingWindow(int release) : release(release) { useWindowService(this); }
  ~ReleasingWindow() override { useWindowService(nullptr); }
  ReleasingWindow(const ReleasingWindow&) = delete;
  ReleasingWindow& operator=(const ReleasingWindow&) = delete;

  void serve() override {
    if (++served == release) writeFile("go-on", "");
  }

  int served = 0;

 private:
  const int release;
};

// A wait step for the test alone, the usual one back afterwards.
struct WaitStep {
  explicit WaitStep(std::uint32_t milliseconds) : before(waitStep()) { setWaitStep(milliseconds); }
  ~WaitStep() { setWaitStep(before); }
  WaitStep(const WaitStep&) = delete;
  WaitStep& operator=(const WaitStep&) = delete;
  const std::uint32_t before;
};

TEST(PosixLocalServices, TheWaitForAProgramHasNoLimitAndServesTheWindowMeanwhile) {
  InTempDir here;
  writeFile("InstallManager.exe",
            "#!/bin/sh\nn=0\nwhile [ ! -e go-on ] && [ $n -lt 2000 ]; do sleep 0.01; n=$((n + 1)); "
            "done\n[ -e go-on ] && touch ended\n");
  chmod("InstallManager.exe", 0755);
  const WaitStep step(1);
  ReleasingWindow window(300);
  LocalServices& local = platformLocalServices();
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(local.startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::started);
  EXPECT_EQ(local.waitForProcess(started.process), ProcessEnd::exited);
  EXPECT_GE(window.served, 300);
  // The wait came back because the program had ended, not before.
  EXPECT_TRUE(fs::exists("ended"));
  EXPECT_EQ(waitpid(static_cast<pid_t>(started.process), nullptr, WNOHANG), -1);
}

// A process that is no child of this one cannot be waited for: the wait
// ends at once, as an ordinary end.
TEST(PosixLocalServices, TheWaitForAProcessThatIsNoChildEnds) {
  EXPECT_EQ(platformLocalServices().waitForProcess(getppid()), ProcessEnd::exited);
}

// A program file the system cannot start itself, and the search path: with
// or without a wine in it.
struct WindowsProgram {
  const char* name;
  std::string content;
  mode_t mode;
  bool wineOnPath;
  ProcessStart start;
  const char* commandLine = "Install Manager.exe";
  const char* arguments = "Manager.exe\n";  // as wine gets them after the program, a line each
};

void PrintTo(const WindowsProgram& program, std::ostream* out) { *out << program.name; }

class PosixWindowsProgram : public ::testing::TestWithParam<WindowsProgram> {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) searchPath = path;
    // The wine found on the search path writes where and how it was started.
    writeFile("bin/wine", "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > ../wine.log\n");
    chmod("bin/wine", 0755);
    const std::string bin = (here.path() / "bin").string();
    setenv("PATH", GetParam().wineOnPath ? bin.c_str() : "/nonexistent", 1);
    fs::create_directory("desk");
    fs::current_path("desk");
  }
  void TearDown() override { setenv("PATH", searchPath.c_str(), 1); }

  InTempDir here;
  std::string searchPath;
};

// A Windows program (its file begins with "MZ") is started with wine from
// the search path, in the current directory, and is given the words after
// the command line's first blank: wine puts the program's own path before
// them, so it sees the arguments it would see on Windows.
TEST_P(PosixWindowsProgram, IsStartedWithWineOnlyWhenItIsOne) {
  writeFile("InstallManager.exe", GetParam().content);
  chmod("InstallManager.exe", GetParam().mode);
  LocalServices& local = platformLocalServices();
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  const ProcessStart start =
      local.startProcess("InstallManager.exe", GetParam().commandLine, started);
  ASSERT_EQ(start, GetParam().start);
  if (start != ProcessStart::started) {
    EXPECT_FALSE(fs::exists(here.path() / "wine.log"));
    return;
  }
  EXPECT_EQ(local.waitForProcess(started.process), ProcessEnd::exited);
  EXPECT_EQ(readFile(here.path() / "wine.log"),
            (here.path() / "desk").string() + "\n./InstallManager.exe\n" + GetParam().arguments);
}

const std::string image("MZ\x90\0\3\0\0\0", 8);

INSTANTIATE_TEST_SUITE_P(
    Table, PosixWindowsProgram,
    ::testing::Values(
        WindowsProgram{"Executable", image, 0755, true, ProcessStart::started},
        WindowsProgram{"NotExecutable", image, 0644, true, ProcessStart::started},
        WindowsProgram{"JustTheMark", "MZ", 0644, true, ProcessStart::started},
        WindowsProgram{"SeveralBlanks", image, 0644, true, ProcessStart::started,
                       "Install  Manager.exe  now ", "Manager.exe\nnow\n"},
        WindowsProgram{"NoArguments", image, 0644, true, ProcessStart::started,
                       "InstallManager.exe", ""},
        WindowsProgram{"WithoutWine", image, 0755, false, ProcessStart::failed},
        WindowsProgram{"HalfTheMark", "M", 0644, true, ProcessStart::failed},
        WindowsProgram{"OtherSecondLetter", "MX\x90", 0644, true, ProcessStart::failed},
        WindowsProgram{"OtherFirstLetter", "NZ\x90", 0644, true, ProcessStart::failed},
        WindowsProgram{"Empty", "", 0644, true, ProcessStart::failed}),
    [](const ::testing::TestParamInfo<WindowsProgram>& info) {
      return std::string(info.param.name);
    });

// POSIX counts no current directory in front of a relative path: however deep
// the folder, a local path keeps its whole room of 259 characters.
TEST(PosixLocalServices, ADeepFolderLeavesAPathItsWholeRoom) {
  InTempDir here;
  const std::string deep(200, 'd');
  fs::create_directories(fs::path(deep) / deep);
  fs::current_path(fs::path(deep) / deep);
  NarrowPath path;
  EXPECT_TRUE(path.append(std::string(259, 'p').c_str()));
  fs::current_path(here.path());
}

// A mount point refuses with EBUSY: held, unlike a folder that is missing.
TEST(PosixLocalServices, AFolderInUseIsHeld) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  InTempDir here;
  fs::create_directory("busy");
  ASSERT_EQ(mount("busy", "busy", nullptr, MS_BIND, nullptr), 0);
  LocalServices& local = platformLocalServices();
  const Deletion busy = local.removeDirectory("busy");
  umount2("busy", MNT_DETACH);
  EXPECT_EQ(busy, Deletion::held);
  EXPECT_EQ(local.removeDirectory("missing"), Deletion::failed);
  EXPECT_EQ(local.deleteFile("missing"), Deletion::failed);
  EXPECT_EQ(local.removeDirectory("busy"), Deletion::deleted);
}

// The lock is the open file's own: another open of the same file, in this
// process or another, cannot take it, and the lock's deletion leaves the
// name free for a new marker.
TEST(PosixLocalServices, ALockHoldsUntilItsFileIsDeleted) {
  InTempDir here;
  LocalServices& local = platformLocalServices();
  LocalHandle first = invalidLocalHandle;
  LocalHandle second = invalidLocalHandle;
  ASSERT_EQ(local.lockFile("marker", first), Locking::locked);
  EXPECT_EQ(local.lockFile("marker", second), Locking::held);
  EXPECT_EQ(std::system("flock -n marker true"), 256) << "a child took the lock";
  EXPECT_EQ(local.deleteLockedFile("marker", first), Deletion::deleted);
  EXPECT_FALSE(fs::exists("marker"));
  ASSERT_EQ(local.lockFile("marker", second), Locking::locked);
  local.closeFile(second);
  EXPECT_EQ(local.lockFile("missing\\marker", second), Locking::failed);
}

// What the locked marker holds is written over whole and read from its
// start, through the lock; the lock holds on.
TEST(PosixLocalServices, RewritesAndReadsTheLockedFileThroughItsLock) {
  InTempDir here;
  writeFile("marker", "an older and longer content");
  LocalServices& local = platformLocalServices();
  LocalHandle locked = invalidLocalHandle;
  ASSERT_EQ(local.lockFile("marker", locked), Locking::locked);
  EXPECT_TRUE(local.rewriteLockedFile(locked, "12 34\n", 6));
  EXPECT_EQ(readFile("marker"), "12 34\n");
  char text[64];
  std::uint32_t length = 0;
  for (int read = 0; read < 2; ++read) {
    EXPECT_TRUE(local.readLockedFile(locked, text, sizeof text, length));
    EXPECT_EQ(std::string(text, length), "12 34\n");
  }
  EXPECT_TRUE(local.readLockedFile(locked, text, 2, length));
  EXPECT_EQ(std::string(text, length), "12");
  EXPECT_EQ(std::system("flock -n marker true"), 256) << "a child took the lock";
  local.closeFile(locked);
}

TEST(PosixLocalServices, APauseLastsAtLeastItsTime) {
  const auto start = std::chrono::steady_clock::now();
  platformLocalServices().pause(60);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

}  // namespace

namespace {

struct CountingWindow : WindowService {
  void serve() override { ++served; }
  int served = 0;
};

// The wait for the device lasts up to ten seconds: the window is served
// all through it, and the wait still ends at its limit, or as the event comes.
TEST(PosixLocalServices, AWaitForAnEventServesTheWindowUntilItsLimit) {
  LocalServices& local = platformLocalServices();
  CountingWindow window;
  useWindowService(&window);
  const std::uint32_t step = waitStep();
  setWaitStep(20);
  const std::uint32_t event = local.createSignalledEvent();
  std::uint64_t taken = 0;
  // Its signal read away, as by a device that has not answered yet.
  ASSERT_EQ(read(static_cast<int>(event), &taken, sizeof taken), 8);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(local.waitForEvent(event, 400));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(390));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
  EXPECT_GE(window.served, 10);
  const std::uint64_t one = 1;
  ASSERT_EQ(write(static_cast<int>(event), &one, sizeof one), 8);
  EXPECT_TRUE(local.waitForEvent(event, 400));
  local.closeEvent(event);
  setWaitStep(step);
  useWindowService(nullptr);
}

}  // namespace
