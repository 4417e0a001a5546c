// What the folder device connects to, the one line it writes when it does
// not, and a device still connected as the process exits. Built for Linux
// and for Windows, whose folder device is the same code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FolderDevice.h"
#include "platform/LocalServices.h"
#include "tests/support/TestSupport.h"
#ifndef _WIN32
#include <unistd.h>

#include "tests/support/SmallCard.h"
#endif
#include "transfer/boxes.h"
#include "transfer/connection.h"
#include "transfer/layout.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

struct Connection {
  bool started = false;   // deviceConnect returned success
  bool answered = false;  // the connection's result was success
  std::string said;       // what went to standard error
};

// Connects with ZMINSTALL_DEVICE set to `folder` (unset when null), from the
// folder "tool" of a temporary folder that also holds "card", "toolbox", a
// file "file", a library "lib", folders "modules" with no library beside
// them ("loose", and "filed" with a file named mods.d), a library "upper"
// whose folders are written in capitals and an empty folder "empty", with an
// empty card mounted on it when `cardInEmpty`; where there are symbolic
// links, "link" to the temporary folder, "shelf" and "drawer" into the
// library and "named/mods.d" to the card. The folders that stand for a
// card hold a file, as a card does.
Connection connectFromTool(const char* folder, bool cardInEmpty = false) {
  InTempDir here;
  for (const char* card :
       {"tool/sub", "card", "toolbox", "lib/extra", "loose/modules/plain", "filed/modules"})
    writeFile(fs::path(card) / "memo.txt", "a card's file");
  writeFile("file", "not a folder");
  fs::create_directories("lib/mods.d/old");
  fs::create_directories("lib/modules/plain/a");
  writeFile("filed/mods.d", "a file, no folder");
  fs::create_directories("empty");
#ifndef _WIN32
  std::optional<SmallCard> card;
  if (cardInEmpty) {
    card.emplace(here.path() / "empty", "3700k");
    EXPECT_TRUE(card->mounted()) << card->failure();
  }
#else
  EXPECT_FALSE(cardInEmpty) << "no card is mounted on Windows";
#endif
  fs::create_directories("upper/MODS.D");
  fs::create_directories("upper/MODULES/plain");
  if (symlinksAvailable) {
    fs::create_directory_symlink(here.path(), "link");
    fs::create_directory_symlink(here.path() / "lib/modules/plain", "shelf");
    fs::create_directory_symlink(here.path() / "lib/mods.d", "drawer");
    fs::create_directories("named");
    fs::create_directory_symlink(here.path() / "card", "named/mods.d");
  }
  fs::current_path("tool");
  if (folder == nullptr)
    unsetenv(deviceFolderVariable);
  else
    setenv(deviceFolderVariable, folder, 1);

  Connection connection;
  {
    FolderDevice device;
    device.nameLibraryFolders(libraryFolderNames());
    DeviceInitRecord record = connectionRecord();
    testing::internal::CaptureStderr();
    connection.started = device.deviceConnect(&record) >= 0;
    connection.said = testing::internal::GetCapturedStderr();
    connection.answered =
        connection.started && localServices().waitForEvent(record.event, 0) && record.result >= 0;
  }
  unsetenv(deviceFolderVariable);
  return connection;
}

struct ConnectCase {
  const char* name;
  const char* folder;
  bool started;
  bool answered;
  const char* said;  // the line written, without the folder's name
};

// The case by its name, in the test's name too.
void PrintTo(const ConnectCase& c, std::ostream* out) { *out << c.name; }

class FolderDeviceConnects : public testing::TestWithParam<ConnectCase> {};

TEST_P(FolderDeviceConnects, OnlyToAFolderApartFromTheTool) {
  const ConnectCase& c = GetParam();
  const Connection connection = connectFromTool(c.folder);
  EXPECT_EQ(connection.started, c.started);
  EXPECT_EQ(connection.answered, c.answered);
  if (*c.said == 0) {
    EXPECT_EQ(connection.said, "");
  } else {
    EXPECT_NE(connection.said.find(c.said), std::string::npos) << connection.said;
    EXPECT_EQ(connection.said.find('\n'), connection.said.size() - 1) << "not one line";
    if (c.folder != nullptr && *c.folder != 0) {
      EXPECT_NE(connection.said.find(c.folder), std::string::npos) << connection.said;
    }
  }
}

const char* const holdsTool = "holds the tool's own folder";
const char* const inALibrary = "is a library's mods.d or modules, or lies inside one";
const char* const noCard = "is empty and no card is mounted there";
#ifdef _WIN32
// Windows shows no drive for a card that is not there: an empty folder is an
// empty card's copy.
constexpr bool emptyRefused = false;
#else
// An empty folder on the disk that holds it is where a card is not mounted.
constexpr bool emptyRefused = true;
#endif

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderDeviceConnects,
    testing::Values(
        ConnectCase{"Unset", nullptr, false, false, "ZMINSTALL_DEVICE is not set or empty"},
        ConnectCase{"Empty", "", false, false, "ZMINSTALL_DEVICE is not set or empty"},
        ConnectCase{"ASiblingFolder", "../card", true, true, ""},
        ConnectCase{"ASiblingWithTheSamePrefix", "../toolbox", true, true, ""},
        ConnectCase{"AFolderInsideTheTools", "sub", true, true, ""},
        ConnectCase{"AMissingFolder", "../missing", true, false, "is missing"},
        ConnectCase{"AFile", "../file", true, false, "is not a folder"},
        ConnectCase{"AnEmptyFolder", "../empty", true, !emptyRefused, emptyRefused ? noCard : ""},
        ConnectCase{"AnEmptyFolderThroughDotDot", "../card/../empty/.", true, !emptyRefused,
                    emptyRefused ? noCard : ""},
        ConnectCase{"TheToolsOwnFolder", ".", true, false, holdsTool},
        ConnectCase{"TheToolsFolderWithASeparator", "../tool/", true, false, holdsTool},
        ConnectCase{"TheParent", "..", true, false, holdsTool},
        ConnectCase{"AboveThroughDotDot", "../card/../..", true, false, holdsTool},
        ConnectCase{"TheTop", "/", true, false, holdsTool},
        ConnectCase{"ALibrary", "../lib", true, true, ""},
        ConnectCase{"ALibrarysConfigurationFolder", "../lib/mods.d", true, false, inALibrary},
        ConnectCase{"AFolderInAConfigurationFolder", "../lib/mods.d/old", true, false, inALibrary},
        ConnectCase{"ALibrarysDataFolder", "../lib/modules", true, false, inALibrary},
        ConnectCase{"AFolderDeepInADataFolder", "../lib/modules/plain/a", true, false, inALibrary},
        ConnectCase{"ThroughDotDotIntoALibrary", "../card/../lib/modules/.", true, false,
                    inALibrary},
        ConnectCase{"ALibraryThroughItsConfigurationFolder", "../lib/mods.d/..", true, true, ""},
        ConnectCase{"ALibraryThroughItsDataFolder", "../lib/modules/plain/../..", true, true, ""},
        ConnectCase{"AFolderBesideALibrarysOwnFolders", "../lib/extra", true, true, ""},
        ConnectCase{"AModulesFolderBesideAFileNamedModsD", "../filed/modules", true, true, ""},
        ConnectCase{"AModulesFolderWithoutALibrary", "../loose/modules", true, true, ""},
        ConnectCase{"AFolderInAModulesFolderWithoutALibrary", "../loose/modules/plain", true, true,
                    ""},
        ConnectCase{"AConfigurationFolderInCapitals", "../upper/MODS.D", true, false, inALibrary},
        ConnectCase{"ADataFolderInCapitals", "../upper/MODULES/plain", true, false, inALibrary}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderDeviceConnect, NeedsTheFolderNamedInTheEnvironment) {
  InTempDir here;
  FolderDevice device;
  device.nameLibraryFolders(libraryFolderNames());
  unsetenv(deviceFolderVariable);
  DeviceInitRecord record = connectionRecord();
  EXPECT_LT(device.deviceConnect(&record), 0);

  setenv(deviceFolderVariable, "missing", 1);
  record = connectionRecord();
  EXPECT_GE(device.deviceConnect(&record), 0);
  EXPECT_TRUE(localServices().waitForEvent(record.event, 0));
  EXPECT_LT(record.result, 0);
  EXPECT_EQ(device.deviceOpenFile(u"\\anything", deviceGenericRead, deviceShareRead, nullptr,
                                  deviceOpenExisting, deviceAttributeNormal, 0),
            invalidDeviceHandle);
  unsetenv(deviceFolderVariable);
}

// A device never told the library's folders cannot check a folder against
// them, and takes none; told them, it takes the same folder.
TEST(FolderDeviceConnect, UntoldTheLibrarysFoldersTakesNoFolder) {
  InTempDir here;
  fs::create_directories("card/mods.d");
  setenv(deviceFolderVariable, "card", 1);
  FolderDevice device(FolderDevice::Reasons::inTheBox);
  DeviceInitRecord record = connectionRecord();
  EXPECT_GE(device.deviceConnect(&record), 0);
  EXPECT_LT(record.result, 0);
  EXPECT_STREQ(device.connectionNote(),
               "the device folder card cannot be checked: the library's folders were not named");

  device.nameLibraryFolders(libraryFolderNames());
  record = connectionRecord();
  EXPECT_GE(device.deviceConnect(&record), 0);
  EXPECT_EQ(record.result, 0);
  EXPECT_STREQ(device.connectionNote(), "");
  unsetenv(deviceFolderVariable);
}

TEST(FolderDeviceConnect, ALinkToAFolderAboveTheToolIsRefused) {
  if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
  const Connection connection = connectFromTool("../link");
  EXPECT_TRUE(connection.started);
  EXPECT_FALSE(connection.answered);
  EXPECT_NE(connection.said.find(holdsTool), std::string::npos) << connection.said;
}

TEST(FolderDeviceConnect, ALinkIntoALibraryIsRefused) {
  if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
  const Connection connection = connectFromTool("../link/lib/modules/plain");
  EXPECT_TRUE(connection.started);
  EXPECT_FALSE(connection.answered);
  EXPECT_NE(connection.said.find(inALibrary), std::string::npos) << connection.said;
}

class ThroughALink : public testing::TestWithParam<ConnectCase> {};

// What the link leads to is refused or taken, never the name it has.
TEST_P(ThroughALink, TheFolderItLeadsToCounts) {
  if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
  const ConnectCase& c = GetParam();
  const Connection connection = connectFromTool(c.folder);
  EXPECT_TRUE(connection.started);
  EXPECT_EQ(connection.answered, c.answered);
  if (*c.said == 0)
    EXPECT_EQ(connection.said, "");
  else
    EXPECT_NE(connection.said.find(c.said), std::string::npos) << connection.said;
}

INSTANTIATE_TEST_SUITE_P(
    Links, ThroughALink,
    testing::Values(ConnectCase{"IntoADataFolder", "../shelf", true, false, inALibrary},
                    ConnectCase{"ToAConfigurationFolder", "../drawer", true, false, inALibrary},
                    ConnectCase{"AndDotDotIntoALibrary", "../shelf/../plain/.", true, false,
                                inALibrary},
                    ConnectCase{"NamedModsDToACard", "../named/mods.d", true, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
class EmptyCardMounted : public testing::TestWithParam<const char*> {};

// A new card holds nothing, but has a file system of its own.
TEST_P(EmptyCardMounted, IsTakenForTheDevice) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a card needs root";
  const Connection connection = connectFromTool(GetParam(), true);
  EXPECT_TRUE(connection.started);
  EXPECT_TRUE(connection.answered);
  EXPECT_EQ(connection.said, "");
}

INSTANTIATE_TEST_SUITE_P(Folders, EmptyCardMounted,
                         testing::Values("../empty", "../empty/", "../link/empty"));
#endif

struct NoteCase {
  const char* name;
  const char* folder;  // null: unset
  std::string note;
};

// The case by its name, in the test's name too.
void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

class ReasonInTheBox : public testing::TestWithParam<NoteCase> {};

// A windowed program has no standard error: its folder device keeps the
// reason, which the connection's box shows as its second paragraph.
TEST_P(ReasonInTheBox, IsTheBoxsSecondParagraph) {
  InTempDir here;
  fs::create_directories("lib/mods.d");
  if (GetParam().folder == nullptr)
    unsetenv(deviceFolderVariable);
  else
    setenv(deviceFolderVariable, GetParam().folder, 1);
  FolderDevice device(FolderDevice::Reasons::inTheBox);
  device.nameLibraryFolders(libraryFolderNames());
  useDeviceAccess(device);
  DeviceInitRecord record = connectionRecord();
  testing::internal::CaptureStderr();
  device.deviceConnect(&record);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(std::string(device.connectionNote()), GetParam().note);
  EXPECT_EXIT(reportConnectionFailure(boxes::noAnswer), testing::ExitedWithCode(errorExitStatus),
              boxWithNoteOnStderr(boxes::noAnswer, GetParam().note));
  useDeviceAccess(platformDeviceAccess());
  unsetenv(deviceFolderVariable);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ReasonInTheBox,
    testing::Values(NoteCase{"Unset", nullptr,
                             "ZMINSTALL_DEVICE is not set or empty: no device folder"},
                    NoteCase{"Missing", "gone", "the device folder gone is missing"},
                    NoteCase{"InALibrary", "lib/mods.d",
                             std::string("the device folder lib/mods.d ") + inALibrary}),
    [](const auto& info) { return std::string(info.param.name); });

// Started from a launcher, the Linux tool has no one to read its standard
// error: the reason is the box's too, and the line stays for a shell.
TEST(FolderDeviceConnect, OnStandardErrorTheBoxKeepsTheReasonToo) {
  InTempDir here;
  setenv(deviceFolderVariable, "gone", 1);
  FolderDevice device;
  device.nameLibraryFolders(libraryFolderNames());
  DeviceInitRecord record = connectionRecord();
  testing::internal::CaptureStderr();
  device.deviceConnect(&record);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ZMInstallMGR: the device folder gone is missing\n");
  EXPECT_STREQ(device.connectionNote(), "the device folder gone is missing");
  unsetenv(deviceFolderVariable);
}

// Connects a device made before anything asked for the platform's local
// services, then ends the process with the device still connected.
[[noreturn]] void exitWhileConnected() {
  static FolderDevice device;
  device.nameLibraryFolders(libraryFolderNames());
  DeviceInitRecord record = connectionRecord();
  device.deviceConnect(&record);
  std::exit(record.result == 0 && localServices().waitForEvent(record.event, 0) ? 0 : 1);
}

// Found by fuzzing the folder device: such a device gave its event back, from
// its destructor, to services already destroyed. The sanitized build sees the
// use after free; ctest runs each test in a process of its own, so the
// services are first asked for inside exitWhileConnected.
TEST(StaticLifetimes, ADeviceConnectedAtExitOutlivesNothingItNeeds) {
  InTempDir here;
  writeFile("dev/memo.txt", "a card's file");
  setenv(deviceFolderVariable, "dev", 1);
  EXPECT_EXIT(exitWhileConnected(), testing::ExitedWithCode(0), "");
  unsetenv(deviceFolderVariable);
}

}  // namespace
