// A download program that Windows starts only elevated. Wine never asks for
// elevation, so the Win32 services get process starts of the tests' own
// that answer as Windows does; the shell behind them is wine's own, and the
// program it starts the tests' stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FolderDevice.h"
#include "platform/win32/Win32LocalServices.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/Snapshot.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win32Support.h"
#include "transfer/devicelibrary.h"
#include "transfer/install.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// CreateProcessA as Windows answers an unelevated caller for an installer.
BOOL WINAPI requiresElevation(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                              DWORD, LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION) {
  SetLastError(740);
  return FALSE;
}

BOOL WINAPI deniesAccess(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                         LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// What the last start through the shell asked for, every field of it, and
// how COM stood on the calling thread.
struct ShellRequest {
  bool made = false;
  DWORD size = 0;
  ULONG mask = 0;
  HWND owner = nullptr;
  std::wstring verb, file, parameters, directory;
  int show = 0;
  // What a request for multithreaded COM got: refused on a thread that has
  // apartment-threaded COM already.
  HRESULT multithreaded = S_OK;
  bool restEmpty = false;  // the fields a plain start leaves alone
};
ShellRequest lastRequest;

void record(const SHELLEXECUTEINFOW* info) {
  const auto text = [](const wchar_t* value) {
    return std::wstring(value == nullptr ? L"" : value);
  };
  lastRequest = {true,
                 info->cbSize,
                 info->fMask,
                 info->hwnd,
                 text(info->lpVerb),
                 text(info->lpFile),
                 text(info->lpParameters),
                 text(info->lpDirectory),
                 info->nShow,
                 CoInitializeEx(nullptr, COINIT_MULTITHREADED),
                 info->lpIDList == nullptr && info->lpClass == nullptr &&
                     info->hkeyClass == nullptr && info->dwHotKey == 0 && info->hIcon == nullptr &&
                     info->hProcess == nullptr};
  if (SUCCEEDED(lastRequest.multithreaded)) CoUninitialize();
}

BOOL WINAPI realShell(SHELLEXECUTEINFOW* info) {
  record(info);
  return ShellExecuteExW(info);
}

// The user answers the elevation prompt with No.
BOOL WINAPI userDeclines(SHELLEXECUTEINFOW* info) {
  record(info);
  SetLastError(ERROR_CANCELLED);
  return FALSE;
}

BOOL WINAPI fileNotFound(SHELLEXECUTEINFOW* info) {
  record(info);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

// The shell handed the file on to a program already running.
BOOL WINAPI noProcess(SHELLEXECUTEINFOW* info) {
  record(info);
  info->hProcess = nullptr;
  return TRUE;
}

// A window of the test's own, standing for the main window: one for
// messages only, which needs no display.
struct OwnerWindow {
  OwnerWindow()
      : window(CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               nullptr, nullptr)) {
    useOwnerWindow(reinterpret_cast<std::uintptr_t>(window));
  }
  ~OwnerWindow() {
    useOwnerWindow(0);
    DestroyWindow(window);
  }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND window;
};

class ElevationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A death test's child sets up again in its parent's folder.
    // A download program left open there may hold the copy in use.
    fs::copy_file(programFolder() / "InstallManager.exe", "InstallManager.exe",
                  fs::copy_options::skip_existing);
    lastRequest = ShellRequest();
  }
  void TearDown() override { useLocalServices(platformLocalServices()); }

  std::unique_ptr<LocalServices> install(const ProcessStarters& starters) {
    std::unique_ptr<LocalServices> services = makeWin32LocalServices(starters);
    useLocalServices(*services);
    return services;
  }

  InTempDir folder;
};

// Starts the program from the current directory `folder` through the shell
// and checks every field of the request and the command line it got, which
// the program writes to a log in `logFolder`.
void expectAStartThroughTheShell(
    const fs::path& folder, const fs::path& logFolder,
    const std::function<std::unique_ptr<LocalServices>(const ProcessStarters&)>& install) {
  const fs::path log = logFolder / "started.log";
  SetEnvironmentVariableW(L"ZMTEST_INSTALLER_LOG", log.wstring().c_str());
  const OwnerWindow owner;
  ASSERT_NE(owner.window, nullptr);
  const auto services = install({&requiresElevation, &realShell});
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(services->startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::started);
  EXPECT_EQ(started.thread, invalidLocalHandle);
  EXPECT_EQ(services->waitForProcess(started.process), ProcessEnd::exited);
  services->closeHandle(started.process);
  services->closeHandle(started.thread);
  SetEnvironmentVariableW(L"ZMTEST_INSTALLER_LOG", nullptr);

  EXPECT_EQ(lastRequest.size, DWORD(sizeof(SHELLEXECUTEINFOW)));
  EXPECT_EQ(lastRequest.mask, ULONG(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC));
  EXPECT_EQ(lastRequest.owner, owner.window);
  EXPECT_EQ(lastRequest.verb, L"open");
  EXPECT_EQ(lastRequest.file, (folder / "InstallManager.exe").wstring());
  EXPECT_EQ(lastRequest.parameters, L"Manager.exe");
  EXPECT_EQ(lastRequest.directory, folder.wstring());
  EXPECT_EQ(lastRequest.show, SW_SHOWNORMAL);
  EXPECT_TRUE(lastRequest.restEmpty);
  EXPECT_EQ(lastRequest.multithreaded, RPC_E_CHANGED_MODE);
  // The program's own path first, then the arguments it always had.
  const std::string commandLine = readFile(log);
  EXPECT_EQ(commandLine.substr(commandLine.rfind(' ')), " Manager.exe\n") << commandLine;
}

TEST_F(ElevationTest, ARequiredElevationStartsTheProgramThroughTheShell) {
  expectAStartThroughTheShell(
      folder.path(), folder.path(),
      [this](const ProcessStarters& starters) { return install(starters); });
}

// A folder named in letters the ANSI code page lacks (Greek and Japanese
// beside a Western one): the narrow calls would name it with "?".
TEST_F(ElevationTest, AFolderNamedOutsideTheCodePageStartsTheProgramToo) {
  const wchar_t* const name = L"\u03a9-\u65e5\u8a8c";
  BOOL lost = FALSE;
  char narrow[32];
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, sizeof narrow, nullptr, &lost), 0);
  ASSERT_TRUE(lost) << "the ANSI code page " << GetACP() << " holds the folder's name";
  const fs::path named = folder.path() / name;
  fs::create_directory(named);
  fs::copy_file(programFolder() / "InstallManager.exe", named / "InstallManager.exe");
  fs::current_path(named);
  expectAStartThroughTheShell(
      named, folder.path(), [this](const ProcessStarters& starters) { return install(starters); });
  fs::current_path(folder.path());
}

// How a start fails: the answers of the two calls, and the start they give.
struct FailedStart {
  const char* name;
  ProcessStarters starters;
  ProcessStart start;
  bool throughTheShell;
};

void PrintTo(const FailedStart& failed, std::ostream* out) { *out << failed.name; }

class ElevationFailure : public ElevationTest, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(ElevationFailure, StartsNothing) {
  const auto services = install(GetParam().starters);
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  EXPECT_EQ(services->startProcess("InstallManager.exe", "Install Manager.exe", started),
            GetParam().start);
  EXPECT_EQ(lastRequest.made, GetParam().throughTheShell);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ElevationFailure,
    ::testing::Values(
        FailedStart{"Declined", {&requiresElevation, &userDeclines}, ProcessStart::declined, true},
        FailedStart{"ShellFails", {&requiresElevation, &fileNotFound}, ProcessStart::failed, true},
        FailedStart{
            "ShellGivesNoProcess", {&requiresElevation, &noProcess}, ProcessStart::failed, true},
        FailedStart{"OtherFailure", {&deniesAccess, &realShell}, ProcessStart::failed, false}),
    [](const ::testing::TestParamInfo<FailedStart>& info) { return std::string(info.param.name); });

// Whole runs of the install procedure in a desktop folder "desk" beside a
// device folder "dev", the download program started through the shell: it
// installs the module "n" and deletes the module "b".
class ElevatedRun : public ElevationTest {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b"}) {
      writeFile(device() / "lib/mods.d" / (std::string(name) + ".conf"),
                "[" + std::string(name) + "]\nDataPath=./modules/plain/" + name + "/\n");
      writeFile(device() / "lib/modules/plain" / name / (std::string(name) + ".dat"), name);
    }
    writeFile("download/n.conf", "[n]\nDataPath=./modules/plain/n/\n");
    writeFile("download/n.dat", "new n");
    const std::string from = (folder.path() / "download").string();
    writeFile("steps", "mkdir modules\\plain\r\nmkdir modules\\plain\\n\r\ncopy " + from +
                           "\\n.dat modules\\plain\\n\\n.dat\r\ncopy " + from +
                           "\\n.conf mods.d\\n.conf\r\ndelete mods.d\\b.conf\r\n");
    SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", (folder.path() / "steps").string().c_str());
    setenv(deviceFolderVariable, device().string().c_str(), 1);
    fs::create_directory("desk");
    fs::current_path("desk");
    ElevationTest::SetUp();
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", nullptr);
    unsetenv(deviceFolderVariable);
    ElevationTest::TearDown();
  }

  fs::path device() const { return folder.path() / "dev"; }
  void run() {
    DeviceLibraries libraries;
    zm::install(libraries);
  }

  FaultyDevice faulty;
};

TEST_F(ElevatedRun, EndsWithTheModulesOfTheProgramOnTheDevice) {
  const auto services = install({&requiresElevation, &realShell});
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(treeOf(device()),
            (std::vector<std::string>{"lib/", "lib/mods.d/", "lib/mods.d/a.conf",
                                      "lib/mods.d/n.conf", "lib/modules/", "lib/modules/plain/",
                                      "lib/modules/plain/a/", "lib/modules/plain/a/a.dat",
                                      "lib/modules/plain/n/", "lib/modules/plain/n/n.dat"}));
  EXPECT_EQ(readFile(device() / "lib/modules/plain/n/n.dat"), "new n");
  EXPECT_EQ(treeOf(folder.path() / "desk"), std::vector<std::string>{"InstallManager.exe"});
}

TEST_F(ElevatedRun, ADeclinedElevationShowsItsBoxAndChangesNothing) {
  const auto services = install({&requiresElevation, &userDeclines});
  const Snapshot before = snapshotOf(device(), "");
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::elevationDeclined));
  // But for the run's mark, which the next start needs to find.
  EXPECT_EQ(withoutRunMark(snapshotOf(device(), "")), before);
  EXPECT_TRUE(fs::exists(device() / "lib/ZMInstallMGR.run"));
  EXPECT_EQ(treeOf(folder.path() / "desk/mods.d"), (std::vector<std::string>{"a.conf", "b.conf"}));
}

// The user ends the tool in the task manager while it waits for its
// download program: the process ends at once, its handles closed.
class TaskManager : public WindowService {
 public:
  void serve() override { TerminateProcess(GetCurrentProcess(), 9); }
};

// Waits until the process the marker of `desk` names has ended.
void waitForTheNamedProgram(const fs::path& desk) {
  std::istringstream marker(readFile(desk / "modules/ZMInstallMGR.working"));
  DWORD id = 0;
  marker >> id;
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return;
  EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
  CloseHandle(process);
}

// How the download program is started: as CreateProcessA does, or, where
// Windows requires elevation, through the shell.
struct StartCase {
  const char* name;
  ProcessStarters starters;
};

void PrintTo(const StartCase& start, std::ostream* out) { *out << start.name; }

class LeftOpen : public ElevatedRun, public ::testing::WithParamInterface<StartCase> {};

// The first start is ended while its download program waits for the user;
// a second start then changes nothing on either side and does not start the
// program again, until it has ended: then a start finishes the run.
TEST_P(LeftOpen, TheProgramKeepsTheWorkingLibraryUntilItHasEnded) {
  const auto services = install(GetParam().starters);
  const fs::path log = folder.path() / "started.log";
  SetEnvironmentVariableW(L"ZMTEST_INSTALLER_LOG", log.wstring().c_str());
  const std::string steps = readFile(folder.path() / "steps");
  writeFile(folder.path() / "steps",
            "waitfor " + (folder.path() / "release").string() + "\r\n" + steps);
  EXPECT_EXIT(
      {
        static TaskManager ended;
        useWindowService(&ended);
        run();
      },
      ExitedWithCode(9), "");
  const fs::path desk = folder.path() / "desk";
  EXPECT_EQ(readFile(log).size(), readFile(log).find('\n') + 1) << "started once";

  Snapshot before = snapshotOf(device(), "dev/");
  before.merge(snapshotOf(desk, "desk/"));
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), boxOnStderr(boxes::downloaderStillOpen));
  Snapshot after = snapshotOf(device(), "dev/");
  after.merge(snapshotOf(desk, "desk/"));
  EXPECT_EQ(after, before);
  EXPECT_EQ(readFile(log).size(), readFile(log).find('\n') + 1) << "started once";

  writeFile(folder.path() / "release", "");
  waitForTheNamedProgram(desk);
  // The user's second look at the download program changes nothing more.
  writeFile(folder.path() / "steps", "");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  SetEnvironmentVariableW(L"ZMTEST_INSTALLER_LOG", nullptr);
  EXPECT_EQ(treeOf(device()),
            (std::vector<std::string>{"lib/", "lib/mods.d/", "lib/mods.d/a.conf",
                                      "lib/mods.d/n.conf", "lib/modules/", "lib/modules/plain/",
                                      "lib/modules/plain/a/", "lib/modules/plain/a/a.dat",
                                      "lib/modules/plain/n/", "lib/modules/plain/n/n.dat"}));
  EXPECT_EQ(readFile(device() / "lib/modules/plain/n/n.dat"), "new n");
  EXPECT_EQ(treeOf(desk), std::vector<std::string>{"InstallManager.exe"});
}

INSTANTIATE_TEST_SUITE_P(
    Starts, LeftOpen,
    ::testing::Values(StartCase{"Plain", ProcessStarters{}},
                      StartCase{"Elevated", ProcessStarters{&requiresElevation, &realShell}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
