#pragma once

// The fixture of the tests that run the whole procedure, from the window's
// install command, on a device folder with a fault layer on both sides.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/FolderDevice.h"
#include "platform/Random.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/Snapshot.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestWindow.h"

namespace zm {

// The library in lib/ of the device when a test starts: modules a, b and c
// either way.
enum class StartingLibrary {
  // Data for a ("old a") and b (b.dat, b.idx) only.
  noDataOfC,
  // One data file each, holding the module's name, and beside the device a
  // folder "outside" that nothing may reach.
  allWithData,
};

// A download program's run: a new module, with a folder of its own in
// its data folder, added; a updated; b removed.
inline constexpr const char* addRemoveAndUpdate =
    "mkdir -p modules/plain/new modules/plain/a/sub\n"
    "echo new > modules/plain/new/new.dat\n"
    "echo index > modules/plain/new/new.idx\n"
    "printf '[new]\\nDataPath=./modules/plain/new/\\n' > mods.d/new.conf\n"
    "echo 'new a' > modules/plain/a/a.dat\n"
    "echo inner > modules/plain/a/sub/inner.dat\n"
    "rm mods.d/b.conf\n";

// A download program's run that updates a, removes b and adds n, once: one
// started again after the first made the changes makes none.
inline const std::string updatesRemovesAndAddsOnce =
    "[ -e ../changed ] && exit 0\n"
    "mkdir -p modules/plain/a modules/plain/n\n"
    "echo 'new a' > modules/plain/a/a.dat\n"
    "echo n > modules/plain/n/n.dat\n"
    "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n"
    "rm -f mods.d/b.conf\n"
    ": > ../changed\n";

// A desktop folder "desk", the current directory, beside a device folder "dev".
template <StartingLibrary library>
class WholeRun : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::create_directory("desk");
    if constexpr (library == StartingLibrary::allWithData) {
      writeFile("outside/secret.conf", "DataPath=./modules/plain/a/\n");
      for (const char* name : {"a", "b", "c"}) module(name);
    } else {
      for (const char* name : {"a", "b", "c"}) configuration(name);
      writeFile("dev/lib/modules/plain/a/a.dat", "old a");
      writeFile("dev/lib/modules/plain/b/b.dat", "b");
      writeFile("dev/lib/modules/plain/b/b.idx", "b");
    }
    setenv(deviceFolderVariable, std::filesystem::absolute("dev").c_str(), 1);
    std::filesystem::current_path("desk");
    // Every run marks its device with the same id, so that two runs of one
    // test leave the same device.
    useRandomSource(sameRandomBytes);
  }
  void TearDown() override {
    useRandomSource(nullptr);
    unsetenv(deviceFolderVariable);
  }

  // The id every run of these tests marks its device with.
  static constexpr char runId[] = "a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5";
  static bool sameRandomBytes(unsigned char* out, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out[i] = 0xa5;
    return true;
  }

  void configuration(const std::string& name) {
    writeFile(here.path() / ("dev/lib/mods.d/" + name + ".conf"),
              "[" + name + "]\nDataPath=./modules/plain/" + name + "/\n");
  }
  // A module with one data file, holding its name.
  void module(const std::string& name) {
    configuration(name);
    writeFile(here.path() / ("dev/lib/modules/plain/" + name + "/" + name + ".dat"), name);
  }

  // The download program: a shell script run in the desktop folder.
  void downloader(const std::string& script) {
    writeFile(here.path() / "desk/InstallManager.exe", "#!/bin/sh\nset -e\n" + script);
    chmod((here.path() / "desk/InstallManager.exe").c_str(), 0755);
  }

  void run() { window.onCmdInstall(nullptr, 0, nullptr); }

  std::vector<std::string> device() const { return treeOf(here.path() / "dev"); }
  std::vector<std::string> desk() const { return treeOf(here.path() / "desk"); }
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

// The bases of the suites, named for the two starting libraries.
using Install = WholeRun<StartingLibrary::noDataOfC>;
using LibraryWithData = WholeRun<StartingLibrary::allWithData>;

}  // namespace zm
