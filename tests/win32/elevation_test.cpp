// A download program that Windows starts only elevated. Wine never asks for
// elevation, so the Win32 services get process starts of the tests' own
// that answer as Windows does; the shell behind them is wine's own, and the
// program it starts the tests' stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/Win32LocalServices.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/Snapshot.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win32Support.h"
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

// What the last start through the shell asked for.
struct ShellRequest {
  bool made = false;
  ULONG mask = 0;
  std::string verb, file, parameters, directory;
};
ShellRequest lastRequest;

void record(const SHELLEXECUTEINFOA* info) {
  const auto text = [](const char* value) { return std::string(value == nullptr ? "" : value); };
  lastRequest = {true,
                 info->fMask,
                 text(info->lpVerb),
                 text(info->lpFile),
                 text(info->lpParameters),
                 text(info->lpDirectory)};
}

BOOL WINAPI realShell(SHELLEXECUTEINFOA* info) {
  record(info);
  return ShellExecuteExA(info);
}

// The user answers the elevation prompt with No.
BOOL WINAPI userDeclines(SHELLEXECUTEINFOA* info) {
  record(info);
  SetLastError(ERROR_CANCELLED);
  return FALSE;
}

BOOL WINAPI fileNotFound(SHELLEXECUTEINFOA* info) {
  record(info);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

// The shell handed the file on to a program already running.
BOOL WINAPI noProcess(SHELLEXECUTEINFOA* info) {
  record(info);
  info->hProcess = nullptr;
  return TRUE;
}

class ElevationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A death test's child sets up again in its parent's folder.
    fs::copy_file(programFolder() / "InstallManager.exe", "InstallManager.exe",
                  fs::copy_options::overwrite_existing);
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

TEST_F(ElevationTest, ARequiredElevationStartsTheProgramThroughTheShell) {
  const fs::path log = folder.path() / "started.log";
  SetEnvironmentVariableA("ZMTEST_INSTALLER_LOG", log.string().c_str());
  const auto services = install({&requiresElevation, &realShell});
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(services->startProcess("InstallManager.exe", "Install Manager.exe", started),
            ProcessStart::started);
  EXPECT_EQ(started.thread, invalidLocalHandle);
  EXPECT_EQ(services->waitForProcess(started.process), ProcessEnd::exited);
  services->closeHandle(started.process);
  services->closeHandle(started.thread);
  SetEnvironmentVariableA("ZMTEST_INSTALLER_LOG", nullptr);

  EXPECT_EQ(lastRequest.mask, ULONG(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC));
  EXPECT_EQ(lastRequest.verb, "open");
  EXPECT_EQ(lastRequest.file, (folder.path() / "InstallManager.exe").string());
  EXPECT_EQ(lastRequest.parameters, "Manager.exe");
  EXPECT_EQ(lastRequest.directory, folder.path().string());
  // The program's own path first, then the arguments it always had.
  const std::string commandLine = readFile(log);
  EXPECT_EQ(commandLine.substr(commandLine.rfind(' ')), " Manager.exe\n") << commandLine;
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
    setenv("ZMINSTALL_DEVICE", device().string().c_str(), 1);
    fs::create_directory("desk");
    fs::current_path("desk");
    ElevationTest::SetUp();
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZMTEST_INSTALLER_STEPS", nullptr);
    unsetenv("ZMINSTALL_DEVICE");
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
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus), box::elevationDeclined);
  EXPECT_EQ(snapshotOf(device(), ""), before);
  EXPECT_EQ(treeOf(folder.path() / "desk/mods.d"), (std::vector<std::string>{"a.conf", "b.conf"}));
}

}  // namespace
