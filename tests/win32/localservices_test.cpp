// The Win32 desktop services: what the transfer code relies on from each of
// them, in a fresh current directory.
#include "platform/LocalServices.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/win32/Win32LocalServices.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win32Support.h"
#include "transfer/cleanup.h"

namespace zm {

namespace {

class Win32LocalServicesTest : public ::testing::Test {
 protected:
  std::set<std::string> search(const char* pattern) {
    std::set<std::string> names;
    LocalFindData entry;
    const LocalHandle found = services.findFirstFile(pattern, entry);
    if (found == invalidLocalHandle) return names;
    FindStep step = FindStep::found;
    for (; step == FindStep::found; step = services.findNextFile(found, entry)) {
      names.insert(std::string(entry.name) + (entry.isDirectory ? "/" : ""));
    }
    EXPECT_EQ(step, FindStep::noMoreFiles);
    services.findClose(found);
    return names;
  }

  InTempDir folder;
  LocalServices& services = platformLocalServices();
};

// The folder the download program's box names, whole, with the drive.
TEST_F(Win32LocalServicesTest, TheCurrentDirectoryIsItsFullPath) {
  const std::string expected = std::filesystem::current_path().string();
  ASSERT_GT(expected.size(), 3u);
  EXPECT_EQ(services.currentDirectory(), expected);
}

TEST_F(Win32LocalServicesTest, WritesReplacesAndReadsFiles) {
  writeFile("f.conf", "an older and longer content");
  const LocalHandle out = services.createForWriting("f.conf");
  ASSERT_NE(out, invalidLocalHandle);
  std::uint32_t written = 0;
  EXPECT_TRUE(services.writeFile(out, "new", 3, written));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(services.closeFile(out));

  const LocalHandle in = services.openForReading("f.conf");
  ASSERT_NE(in, invalidLocalHandle);
  char buffer[64];
  std::uint32_t got = 0;
  EXPECT_TRUE(services.readFile(in, buffer, sizeof buffer, got));
  EXPECT_EQ(std::string(buffer, got), "new");
  EXPECT_TRUE(services.readFile(in, buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
  services.closeFile(in);
}

// A file takes the place of another in one step, into another folder too;
// a missing one replaces nothing.
TEST_F(Win32LocalServicesTest, AFileReplacesAnotherWhole) {
  std::filesystem::create_directory("modules");
  writeFile("new.tmp", "new");
  writeFile("modules/kept.rec", "old and longer");
  EXPECT_TRUE(services.replaceFile("new.tmp", "modules\\kept.rec"));
  EXPECT_EQ(readFile("modules/kept.rec"), "new");
  EXPECT_FALSE(std::filesystem::exists("new.tmp"));
  EXPECT_FALSE(services.replaceFile("new.tmp", "modules\\kept.rec"));
  EXPECT_EQ(readFile("modules/kept.rec"), "new");
}

TEST_F(Win32LocalServicesTest, OpenForReadingNeedsTheFile) {
  EXPECT_EQ(services.openForReading("missing.conf"), invalidLocalHandle);
  EXPECT_EQ(services.createForWriting("nowhere\\f.conf"), invalidLocalHandle);
}

TEST_F(Win32LocalServicesTest, SearchesMatchWithoutCaseAndListDotEntries) {
  writeFile("mods.d/a.conf", "");
  writeFile("mods.d/B.CONF", "");
  writeFile("mods.d/notes.txt", "");
  std::filesystem::create_directories("mods.d/sub");
  EXPECT_EQ(search("mods.d\\*.conf"), (std::set<std::string>{"a.conf", "B.CONF"}));
  EXPECT_EQ(search("MODS.D\\*"),
            (std::set<std::string>{"./", "../", "a.conf", "B.CONF", "notes.txt", "sub/"}));
}

TEST_F(Win32LocalServicesTest, ASearchWithoutMatchCannotStart) {
  std::filesystem::create_directories("mods.d");
  LocalFindData entry;
  EXPECT_EQ(services.findFirstFile("mods.d\\*.conf", entry), invalidLocalHandle);
  EXPECT_EQ(services.findFirstFile("missing\\*", entry), invalidLocalHandle);
}

TEST_F(Win32LocalServicesTest, MakesTellsAndRemovesDirectories) {
  EXPECT_TRUE(services.createDirectory("modules"));
  EXPECT_FALSE(services.createDirectory("modules"));
  EXPECT_EQ(services.directoryExists("modules"), Presence::there);
  writeFile("modules/f", "");
  EXPECT_EQ(services.directoryExists("modules\\f"), Presence::absent);
  EXPECT_EQ(services.directoryExists("modules\\f\\g"), Presence::absent);
  EXPECT_EQ(services.entryOf("modules\\f\\g"), LocalEntry::none);
  EXPECT_EQ(services.entryOf("missing\\g"), LocalEntry::none);
  EXPECT_EQ(services.removeDirectory("modules"), Deletion::held);
  EXPECT_EQ(services.deleteFile("modules\\f"), Deletion::deleted);
  EXPECT_EQ(services.deleteFile("modules\\f"), Deletion::failed);
  EXPECT_EQ(services.removeDirectory("modules"), Deletion::deleted);
  EXPECT_EQ(services.directoryExists("modules"), Presence::absent);
  EXPECT_EQ(services.entryOf("modules"), LocalEntry::none);
}

// The error that the failing calls below give.
DWORD& failure() {
  static DWORD error = ERROR_SUCCESS;
  return error;
}

DWORD WINAPI failingAttributes(LPCSTR) {
  SetLastError(failure());
  return INVALID_FILE_ATTRIBUTES;
}

HANDLE WINAPI failingFindFirst(LPCWSTR, LPWIN32_FIND_DATAW) {
  SetLastError(failure());
  return INVALID_HANDLE_VALUE;
}

struct FailureCase {
  DWORD error;
  bool namesNothing;
};

// What a failing look at a path tells: nothing there only for the errors
// that say so; for any other (no right to look, a drive not ready) the
// services cannot tell, which the transfer code never takes for absent.
TEST_F(Win32LocalServicesTest, AFailingLookTellsNothingThereOnlyWhenItSaysSo) {
  const std::unique_ptr<LocalServices> failing = makeWin32LocalServices(
      ProcessStarters{}, FileCalls{&failingAttributes, &failingFindFirst, &FindNextFileW});
  std::filesystem::create_directory("modules");
  for (const FailureCase& c :
       {FailureCase{ERROR_FILE_NOT_FOUND, true}, FailureCase{ERROR_PATH_NOT_FOUND, true},
        FailureCase{ERROR_DIRECTORY, true}, FailureCase{ERROR_ACCESS_DENIED, false},
        FailureCase{ERROR_SHARING_VIOLATION, false}, FailureCase{ERROR_NOT_READY, false},
        FailureCase{ERROR_CRC, false}}) {
    failure() = c.error;
    EXPECT_EQ(failing->directoryExists("modules"),
              c.namesNothing ? Presence::absent : Presence::unknown)
        << c.error;
    EXPECT_EQ(failing->entryOf("modules"), c.namesNothing ? LocalEntry::none : LocalEntry::unknown)
        << c.error;
  }
}

// Another handle with FILE_SHARE_READ, as a scanner holds a new file: the
// deletion is held, not failed, and goes through once the handle is closed.
TEST_F(Win32LocalServicesTest, AFileAnotherHandleHoldsIsHeld) {
  writeFile("held.dat", "h");
  const HANDLE other = CreateFileA("held.dat", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(services.deleteFile("held.dat"), Deletion::held);
  CloseHandle(other);
  EXPECT_EQ(services.deleteFile("held.dat"), Deletion::deleted);
  EXPECT_EQ(services.removeDirectory("missing"), Deletion::failed);
}

// The lock is an open without sharing: a second lock, or any other open,
// is refused until the marker is deleted through the lock's own handle.
TEST_F(Win32LocalServicesTest, ALockedFileIsHeldUntilDeletedThroughItsLock) {
  LocalHandle first = invalidLocalHandle;
  LocalHandle second = invalidLocalHandle;
  ASSERT_EQ(services.lockFile("marker", first), Locking::locked);
  EXPECT_EQ(services.lockFile("marker", second), Locking::held);
  EXPECT_EQ(services.openForReading("marker"), invalidLocalHandle);
  EXPECT_EQ(search("marker"), std::set<std::string>{"marker"});
  EXPECT_EQ(services.deleteLockedFile("marker", first), Deletion::deleted);
  EXPECT_FALSE(std::filesystem::exists("marker"));
  EXPECT_EQ(services.lockFile("missing\\marker", second), Locking::failed);
}

TEST_F(Win32LocalServicesTest, StartsTheProgramFromTheCurrentDirectoryWithItsCommandLine) {
  std::filesystem::copy_file(programFolder() / "InstallManager.exe", "InstallManager.exe");
  const std::filesystem::path log = folder.path() / "started.log";
  SetEnvironmentVariableA("ZMTEST_INSTALLER_LOG", log.string().c_str());
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(services.startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::started);
  EXPECT_EQ(services.waitForProcess(started.process), ProcessEnd::exited);
  DWORD status = 1;
  EXPECT_TRUE(GetExitCodeProcess(reinterpret_cast<HANDLE>(started.process), &status));
  EXPECT_EQ(status, 0u);
  services.closeHandle(started.process);
  services.closeHandle(started.thread);
  SetEnvironmentVariableA("ZMTEST_INSTALLER_LOG", nullptr);
  EXPECT_EQ(readFile(log), "Install Manager.exe\n");
}

TEST_F(Win32LocalServicesTest, DoesNotStartAProgramMissingFromTheCurrentDirectory) {
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  EXPECT_EQ(services.startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::failed);
}

// The status a process exits with, and how its wait tells its end: from
// 0x80000000 on it is an NTSTATUS warning or error code, what a crash leaves.
struct ExitStatus {
  const char* status;
  ProcessEnd end;
};

void PrintTo(const ExitStatus& exit, std::ostream* out) { *out << exit.status; }

class Win32ProcessEnd : public Win32LocalServicesTest,
                        public ::testing::WithParamInterface<ExitStatus> {};

TEST_P(Win32ProcessEnd, AnErrorStatusIsACrash) {
  std::filesystem::copy_file(programFolder() / "InstallManager.exe", "InstallManager.exe");
  writeFile("steps", std::string("exit ") + GetParam().status + "\r\n");
  SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", (folder.path() / "steps").string().c_str());
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(services.startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::started);
  EXPECT_EQ(services.waitForProcess(started.process), GetParam().end);
  services.closeHandle(started.process);
  services.closeHandle(started.thread);
  SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, Win32ProcessEnd,
                         ::testing::Values(ExitStatus{"0", ProcessEnd::exited},
                                           ExitStatus{"1", ProcessEnd::exited},
                                           ExitStatus{"0x7FFFFFFF", ProcessEnd::exited},
                                           ExitStatus{"0x80000000", ProcessEnd::crashed},
                                           ExitStatus{"0x80000003", ProcessEnd::crashed},
                                           ExitStatus{"0xC0000000", ProcessEnd::crashed},
                                           ExitStatus{"0xC0000005", ProcessEnd::crashed},
                                           ExitStatus{"0xFFFFFFFF", ProcessEnd::crashed}));

// A process is told by its id and start time together; it runs no more once
// it has ended, even while a handle still holds it, and the locked marker
// is written and read back through its lock alone.
TEST_F(Win32LocalServicesTest, TellsTheProcessRunningByItsIdAndStartTime) {
  std::filesystem::copy_file(programFolder() / "InstallManager.exe", "InstallManager.exe");
  const std::string release = (folder.path() / "release").string();
  writeFile("steps", "waitfor " + release + "\r\n");
  SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", (folder.path() / "steps").string().c_str());
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(services.startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::started);
  const HANDLE process = reinterpret_cast<HANDLE>(started.process);
  ProcessIdentity identity{};
  ASSERT_TRUE(services.identifyProcess(started.process, identity));
  EXPECT_EQ(identity.id, GetProcessId(process));
  FILETIME created, exited, kernel, user;
  ASSERT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
  EXPECT_EQ(identity.started,
            (std::uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime);
  const struct {
    ProcessIdentity asked;
    bool runs;
  } cases[] = {{identity, true},
               {{identity.id, identity.started + 1}, false},
               {{identity.id, identity.started - 1}, false},
               {{identity.id + (std::uint64_t(1) << 32), identity.started}, false},
               {{0, identity.started}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(services.processRuns(c.asked), c.runs) << c.asked.id << " " << c.asked.started;
  writeFile(release, "");
  EXPECT_EQ(services.waitForProcess(started.process), ProcessEnd::exited);
  EXPECT_FALSE(services.processRuns(identity)) << "ended, its handle still held";
  services.closeHandle(started.process);
  services.closeHandle(started.thread);
  EXPECT_FALSE(services.processRuns(identity)) << "ended";
  SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", nullptr);
}

TEST_F(Win32LocalServicesTest, RewritesAndReadsTheLockedFileThroughItsLock) {
  writeFile("marker", "an older and longer content");
  LocalHandle locked = invalidLocalHandle;
  ASSERT_EQ(services.lockFile("marker", locked), Locking::locked);
  EXPECT_TRUE(services.rewriteLockedFile(locked, "12 34\n", 6));
  char text[64];
  std::uint32_t length = 0;
  EXPECT_TRUE(services.readLockedFile(locked, text, sizeof text, length));
  EXPECT_EQ(std::string(text, length), "12 34\n");
  EXPECT_TRUE(services.readLockedFile(locked, text, 2, length));
  EXPECT_EQ(std::string(text, length), "12");
  services.closeFile(locked);
  EXPECT_EQ(readFile("marker"), "12 34\n");
}

// A window service that counts its calls and, at the call `release`, lets
// the program waited for end: it makes the file "go-on" that the program
// waits for. Until then each call may leave a message for the thread, which
// the next call takes away, as the toolkit does.
class ReleasingWindow : public WindowService {
 public:
  ReleasingWindow(int release, bool posting) : release(release), posting(posting) {
    useWindowService(this);
  }
  ~ReleasingWindow() override { useWindowService(nullptr); }
  ReleasingWindow(const ReleasingWindow&) = delete;
  ReleasingWindow& operator=(const ReleasingWindow&) = delete;

  void post() { PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0); }

  void serve() override {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    if (served == 0) firstServed = monotonicMilliseconds();
    if (++served == release) writeFile("go-on", "");
    if (posting && served < release) post();
  }

  int served = 0;
  std::uint64_t firstServed = 0;

 private:
  const int release;
  const bool posting;
};

// A wait step for the test alone, the usual one back afterwards.
struct WaitStep {
  explicit WaitStep(std::uint32_t milliseconds) : before(waitStep()) { setWaitStep(milliseconds); }
  ~WaitStep() { setWaitStep(before); }
  WaitStep(const WaitStep&) = delete;
  WaitStep& operator=(const WaitStep&) = delete;
  const std::uint32_t before;
};

// Waits for the stand-in until its "waitfor go-on" ends, and checks that the
// wait came back because it had ended, with its own status 0.
void waitUntilReleased(LocalServices& services, const ReleasingWindow& window, int release) {
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(services.startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::started);
  EXPECT_EQ(services.waitForProcess(started.process), ProcessEnd::exited);
  const HANDLE process = reinterpret_cast<HANDLE>(started.process);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  DWORD status = 1;
  EXPECT_TRUE(GetExitCodeProcess(process, &status));
  EXPECT_EQ(status, 0u);
  EXPECT_GE(window.served, release);
  services.closeHandle(started.process);
  services.closeHandle(started.thread);
}

class Win32ProcessWait : public Win32LocalServicesTest {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(programFolder() / "InstallManager.exe", "InstallManager.exe");
    writeFile("steps", "waitfor go-on\r\n");
    SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", (folder.path() / "steps").string().c_str());
  }
  void TearDown() override { SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", nullptr); }
};

// Steps of a millisecond: the wait outlasts hundreds of them.
TEST_F(Win32ProcessWait, HasNoLimitAndServesTheWindowAfterEachStep) {
  const WaitStep step(1);
  ReleasingWindow window(300, false);
  waitUntilReleased(services, window, 300);
}

// Steps of a minute, longer than the program takes: only the messages for
// the thread wake the wait to serve the window, and none ends it.
TEST_F(Win32ProcessWait, AMessageForTheWindowIsServedAtOnceAndDoesNotEndTheWait) {
  const WaitStep step(60000);
  ReleasingWindow window(50, true);
  window.post();
  waitUntilReleased(services, window, 50);
}

// A message the toolkit has looked at without taking it away, and steps
// longer than the program takes: the wait must wake for what is already in
// the queue, not only for what comes after it began.
TEST_F(Win32ProcessWait, AMessageAlreadySeenIsServedAtOnce) {
  const WaitStep step(20000);
  ReleasingWindow window(1, false);
  window.post();
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
  const std::uint64_t started = monotonicMilliseconds();
  waitUntilReleased(services, window, 1);
  EXPECT_LT(monotonicMilliseconds() - started, 10000u);
}

// The same for the wait for the device's answer, which never comes here.
TEST_F(Win32LocalServicesTest, AMessageAlreadySeenWakesTheWaitForAnEvent) {
  const WaitStep step(20000);
  const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  ReleasingWindow window(0, false);
  window.post();
  MSG message;
  ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
  // Served at once, not when the limit is reached: the test holds however
  // slowly a loaded machine runs the wait's other steps.
  const std::uint64_t started = monotonicMilliseconds();
  EXPECT_FALSE(services.waitForEvent(
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(event)), 6000));
  ASSERT_GE(window.served, 1);
  EXPECT_LT(window.firstServed - started, 6000u) << "served only when the limit was reached";
  EXPECT_GE(monotonicMilliseconds() - started, 6000u);
  CloseHandle(event);
}

TEST_F(Win32LocalServicesTest, ASignalledEventIsSeenAsSignalled) {
  const std::uint32_t event = services.createSignalledEvent();
  ASSERT_NE(event, 0u);
  EXPECT_TRUE(services.waitForEvent(event, 0));
  EXPECT_TRUE(services.waitForEvent(event, 0));  // it stays signalled
  services.closeEvent(event);
  EXPECT_FALSE(services.waitForEvent(event, 0));
}

// Real failing calls, each of which the transfer code must see as a failure:
// a read on a file opened for writing only, a listing step on a search that
// is not one, a wait for an event never signalled or not there at all.
TEST_F(Win32LocalServicesTest, AReadThatWindowsRefusesIsAFailedRead) {
  writeFile("f.conf", "content");
  const LocalHandle file = services.createForWriting("f.conf");
  ASSERT_NE(file, invalidLocalHandle);
  char buffer[16];
  std::uint32_t got = 99;
  EXPECT_FALSE(services.readFile(file, buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
  services.closeFile(file);
}

TEST_F(Win32LocalServicesTest, AListingStepThatWindowsRefusesIsAFailureNotTheEnd) {
  LocalFindData entry;
  EXPECT_EQ(services.findNextFile(reinterpret_cast<LocalHandle>(INVALID_HANDLE_VALUE), entry),
            FindStep::failed);
}

TEST_F(Win32LocalServicesTest, AnEventNeverSignalledIsNotSeenWithinItsLimit) {
  const HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(event));
  EXPECT_FALSE(services.waitForEvent(value, 50));
  SetEvent(event);
  EXPECT_TRUE(services.waitForEvent(value, 50));
  CloseHandle(event);
  EXPECT_FALSE(services.waitForEvent(value, 50));
}

// Wine can make no junction, but lists a Unix link to a directory as Windows
// lists a junction: a directory that is a reparse point.
class Win32LinkTest : public Win32LocalServicesTest {
 protected:
  void SetUp() override {
    Win32LocalServicesTest::SetUp();
    writeFile("outside/keep.dat", "kept");
    writeFile("modules/plain/a.dat", "a");
    ASSERT_TRUE(makeDirectoryLink("../outside", "modules/link"));
    constexpr DWORD junction = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    ASSERT_EQ(GetFileAttributesA("modules\\link") & junction, junction);
  }
  void TearDown() override {
    EXPECT_TRUE(removeDirectoryLink("modules/link"));
    Win32LocalServicesTest::TearDown();
  }
};

TEST_F(Win32LinkTest, ALinkToADirectoryIsListedAsAnEntryOfItsOwn) {
  EXPECT_EQ(search("modules\\*"), (std::set<std::string>{"./", "../", "link", "plain/"}));
}

TEST_F(Win32LinkTest, DeletingATreeNeverEntersALink) {
  Cleanup cleanup;
  deleteLocalTree(
      "modules",
      [](const char* directory, const char* name) {
        ADD_FAILURE() << "refused as too long: " << directory << " " << name;
      },
      cleanup);
  EXPECT_EQ(readFile("outside/keep.dat"), "kept");
  EXPECT_EQ(services.directoryExists("outside"), Presence::there);
}

}  // namespace

}  // namespace zm
