#pragma once

// The fixture and helpers of the tests that run the whole procedure against
// hostile devices, libraries and failing operations.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/messages.h"

namespace zm {

// What a folder holds: each entry's path below it, and what the entry is.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshotOf(const std::filesystem::path& root, const std::string& prefix);

// A desktop folder "desk" beside a device folder "dev" whose library in lib/
// holds modules a, b and c, each with one data file, and a folder "outside"
// that nothing may reach.
class Hostile : public ::testing::Test {
 public:
  void SetUp() override {
    std::filesystem::create_directory("desk");
    writeFile("outside/secret.conf", "DataPath=./modules/plain/a/\n");
    for (const char* name : {"a", "b", "c"}) module(name);
    setenv("ZMINSTALL_DEVICE", std::filesystem::absolute("dev").c_str(), 1);
    std::filesystem::current_path("desk");
  }
  void TearDown() override { unsetenv("ZMINSTALL_DEVICE"); }

  void module(const std::string& name) {
    writeFile(here.path() / ("dev/lib/mods.d/" + name + ".conf"),
              "[" + name + "]\nDataPath=./modules/plain/" + name + "/\n");
    writeFile(here.path() / ("dev/lib/modules/plain/" + name + "/" + name + ".dat"), name);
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
Snapshot changed(Snapshot state, const Snapshot& changes);

// The state less the desktop folder: what a run must not change beyond its own.
Snapshot withoutDesk(Snapshot state);

extern const std::string noMatch;
extern const Snapshot libraryCopied;

// The boxes of the failure tables, for the operation whose failure shows them.
namespace box {
inline const std::string cannotConnect =
    boxOnStderr(messages::connectFailed, messages::cannotConnect);
inline const std::string noAnswer = boxOnStderr(messages::answerFailed, messages::noAnswer);
inline const std::string cannotList =
    boxOnStderr(messages::listingFailed, messages::cannotReadDevice);
inline const std::string cannotOpenOnDevice =
    boxOnStderr(messages::processFailed, messages::cannotOpenOnDevice);
inline const std::string cannotReadDevice =
    boxOnStderr(messages::processFailed, messages::cannotReadDevice);
inline const std::string cannotWriteDevice =
    boxOnStderr(messages::processFailed, messages::cannotWriteDevice);
inline const std::string cannotWritePc =
    boxOnStderr(messages::processFailed, messages::cannotWritePc);
inline const std::string cannotReadModsD =
    boxOnStderr(messages::processFailed, messages::cannotReadModsD);
inline const std::string cannotOpenSource =
    boxOnStderr(messages::processFailed, messages::cannotOpenSource);
inline const std::string cannotReadSource =
    boxOnStderr(messages::processFailed, messages::cannotReadSource);
inline const std::string firstCatalogue =
    boxOnStderr(messages::processFailed, messages::firstCatalogue);
inline const std::string secondCatalogue =
    boxOnStderr(messages::processFailed, messages::secondCatalogue);
inline const std::string moduleListing =
    boxOnStderr(messages::moduleFailed, messages::cannotReadModule);
inline const std::string activate = boxOnStderr(messages::processFailed, messages::cannotActivate);
}  // namespace box

}  // namespace zm
