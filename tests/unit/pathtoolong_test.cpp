// Paths too long for their buffers, wherever a path is built: the longest
// path that fits is taken whole, one more character (and many more) is
// refused with the too-long box showing the whole path, never cut, and
// nothing is made; the room that the current directory takes on Windows; and
// whole runs that meet such paths.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/LocalServices.h"
#include "tests/support/ConnectedFolder.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/Snapshot.h"
#include "tests/support/TestSupport.h"
#include "transfer/PathBuffer.h"
#include "transfer/boxes.h"
#include "transfer/datadirectory.h"
#include "transfer/devicelibrary.h"
#include "transfer/layout.h"
#include "transfer/remedies.h"

#ifndef _WIN32
#include "tests/support/WholeRun.h"
#endif

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Every path buffer holds 259 characters and the terminator: what would
// not fit leaves the buffer as it was.
template <typename Char>
void checkEdgeOf() {
  PathBuffer<Char> path;
  const std::basic_string<Char> fits(PathBuffer<Char>::capacity - 1, Char('p'));
  EXPECT_TRUE(path.assign(fits.c_str()));
  EXPECT_EQ(path.length(), fits.size());
  EXPECT_FALSE(path.append(fits.c_str(), 1));
  EXPECT_EQ(std::basic_string<Char>(path.c_str()), fits);

  path.truncate(fits.size() - 1);
  const Char two[] = {Char('a'), Char('b'), 0};
  EXPECT_FALSE(path.append(two));
  EXPECT_TRUE(path.append(two, 1));
  EXPECT_EQ(path.length(), fits.size());
  EXPECT_EQ(path.c_str()[fits.size() - 1], Char('a'));
  EXPECT_EQ(path.c_str()[fits.size()], Char(0));
}

TEST(PathBuffer, HoldsTheLongestPathThatFitsAndRefusesOneMore) {
  checkEdgeOf<char>();
  checkEdgeOf<char16_t>();
}

// A working directory with a local mods.d and a connected folder device in
// "dev", where the relative paths alone count.
class OnAFolderDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    local.pretendCurrentDirectoryLength(0);
    fs::create_directory("mods.d");
    connection.emplace(device, "dev");
    ASSERT_EQ(connection->failure(), "");
  }

  InTempDir here;
  FaultyLocalServices local;
  FaultyDevice device;
  std::optional<ConnectedFolder> connection;
};

// One place a path is built: `before`, a part that grows, then `after`; how
// long a part may be given at all, the part of a length, what is put in
// place for it, and the text the build gives for a part that fits (none:
// the path itself).
struct LongCase {
  const char* name;
  std::string before;
  std::string after;
  std::size_t farthest;  // the longest part it can be given
  std::function<std::string(std::size_t length)> part;
  std::function<void(const std::string& part)> arrange;
  std::function<std::string(const std::string& part)> made;
  std::function<std::string(const std::string& part)> build;
};

void PrintTo(const LongCase& c, std::ostream* out) { *out << c.name; }

class PathTooLong : public OnAFolderDevice, public ::testing::WithParamInterface<LongCase> {};

TEST_P(PathTooLong, TheLongestPathIsTakenAndOneMoreIsRefused) {
  const LongCase& c = GetParam();
  const std::size_t room = WidePath::capacity - 1 - c.before.size() - c.after.size();
  const std::string fits = c.part(room);
  ASSERT_EQ(fits.size(), room);
  if (c.arrange) c.arrange(fits);
  EXPECT_EQ(c.build(fits), c.made ? c.made(fits) : c.before + fits + c.after);

  for (const std::size_t length : {room + 1, c.farthest}) {
    const std::string over = c.part(length);
    if (c.arrange) c.arrange(over);
    const Snapshot before = snapshotOf(here.path(), "");
    EXPECT_EXIT(c.build(over), ExitedWithCode(errorExitStatus),
                boxOnStderr(boxes::pathTooLong, c.before + over + c.after));
    EXPECT_EQ(snapshotOf(here.path(), ""), before) << length;
  }
}

template <typename Path>
std::string text(const Path& path) {
  if constexpr (std::is_same_v<Path, NarrowPath>)
    return path.c_str();
  else
    return utf8(path.c_str());
}

std::string pees(std::size_t length) { return std::string(length, 'p'); }
// A configuration name of this length.
std::string configurationName(std::size_t length) { return std::string(length - 5, 'n') + ".conf"; }

INSTANTIATE_TEST_SUITE_P(
    Builders, PathTooLong,
    ::testing::Values(
        LongCase{"DeviceConfigurationFolder", "\\", "\\mods.d\\", 300, pees, nullptr, nullptr,
                 [](const std::string& part) {
                   WidePath path;
                   deviceConfigurationFolder(path, u16("\\" + part + "\\").c_str());
                   return text(path);
                 }},
        LongCase{"DeviceConfigurationFile", "\\lib\\mods.d\\", "", 300, pees, nullptr, nullptr,
                 [](const std::string& part) {
                   WidePath path;
                   deviceConfigurationFile(path, u"\\lib\\", u16(part).c_str());
                   return text(path);
                 }},
        LongCase{"DeviceDataFolder", "\\lib\\", "\\", 259, pees, nullptr, nullptr,
                 [](const std::string& part) {
                   NarrowPath folder;
                   folder.assign(part.c_str());
                   WidePath path;
                   deviceDataFolder(path, u"\\lib\\", folder);
                   return text(path);
                 }},
        LongCase{"LocalConfigurationFile", "mods.d\\", "", 300, pees, nullptr, nullptr,
                 [](const std::string& part) {
                   NarrowPath path;
                   localConfigurationFile(path, u16(part).c_str());
                   return text(path);
                 }},
        LongCase{"LocalConfigurationFileInWideForm", "mods.d\\", "", 300, pees, nullptr, nullptr,
                 [](const std::string& part) {
                   WidePath path;
                   localConfigurationFile(path, u16(part).c_str());
                   return text(path);
                 }},
        // "mods.d\\" and the name, as DataPath is read from it.
        LongCase{"ConfigurationFileRead", "mods.d\\", "", 300, configurationName,
                 [](const std::string& part) { writeFile("mods.d/" + part, "DataPath=./x/\n"); },
                 [](const std::string&) { return std::string("x"); },
                 [](const std::string& part) {
                   NarrowPath dir;
                   readDataPath(u16(part).c_str(), dir);
                   return text(dir);
                 }},
        // The data directory, as its DataPath writes it.
        LongCase{"DataDirectoryRead", "", "", 300,
                 [](std::size_t length) { return "m/" + std::string(length - 2, 'd'); },
                 [](const std::string& part) {
                   writeFile("mods.d/m.conf", "DataPath=./" + part + "/\n");
                 },
                 [](const std::string& part) { return "m\\" + part.substr(2); },
                 [](const std::string&) {
                   NarrowPath dir;
                   readDataPath(u"m.conf", dir);
                   return text(dir);
                 }},
        // "\\lib\\mods.d\\" and the name, as the walk copies it down:
        // refused before anything is copied.
        LongCase{"ConfigurationFileFetched", "\\lib\\mods.d\\", "", 300, configurationName,
                 [](const std::string& part) {
                   writeFile("dev/lib/mods.d/" + part, "DataPath=./modules/x/\n");
                 },
                 [](const std::string&) { return std::string("DataPath=./modules/x/\n"); },
                 [](const std::string& part) {
                   fetchConfFromDevice(u16(part).c_str(), u"\\lib\\");
                   return readFile("mods.d/" + part);
                 }}),
    [](const ::testing::TestParamInfo<LongCase>& info) { return std::string(info.param.name); });

class InUtf8 : public OnAFolderDevice {
 protected:
  void SetUp() override {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    OnAFolderDevice::SetUp();
  }
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    OnAFolderDevice::TearDown();
  }
};

// Two bytes for each of its characters: the name fits the device's path but
// not the local one, which is refused, never cut.
TEST_F(InUtf8, AConfigurationNameTooLongForTheLocalPathIsRefused) {
  std::string name;
  while (name.size() < 250) name += "\xc3\xa9";
  name += ".conf";
  writeFile("dev/lib/mods.d/" + name, "DataPath=./modules/x/\n");
  EXPECT_EXIT(fetchConfFromDevice(u16(name).c_str(), u"\\lib\\"), ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::pathTooLong, "mods.d\\" + name));
  EXPECT_TRUE(treeOf("mods.d").empty());
}

#ifndef _WIN32
// The download program of a whole run is a shell script.
class PathTooLongInARun : public LibraryWithData {};

// Directories nested until their paths pass the 260-character buffers: the
// walk passes over what it cannot name, and a library whose files it could
// not name is refused with a box before anything changes.
TEST_F(PathTooLongInARun, PathsPastTheBuffersArePassedOverOrRefused) {
  std::string deep = "dev/deep";
  while (deep.size() < 300) deep += "/nested-directory";
  writeFile(here.path() / (deep + "/mods.d/x.conf"), "DataPath=./modules/x/\n");
  downloader("ls mods.d > ../seen\n");
  Snapshot before = state();
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(readFile(here.path() / "seen"), "a.conf\nb.conf\nc.conf\n");
  EXPECT_EQ(state(), before);

  std::string near = "dev/near";
  while (near.size() < 240) near += "/n";
  const std::string name = std::string(20, 'y') + ".conf";
  writeFile(here.path() / (near + "/mods.d/" + name), "DataPath=./modules/y/\n");
  before = state();
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus),
              "^" + std::string(boxes::pathTooLong.caption) + "\n" + boxes::pathTooLong.message +
                  ".*" + name + literalPattern("\n\n" + remedyText(boxes::pathTooLong.remedy)) +
                  "\n$");
  EXPECT_EQ(withoutDesk(state()), withoutDesk(before));
}

// The cleanup refuses a path it cannot hold rather than leave part of the
// working library behind after a run that looks complete.
TEST_F(PathTooLongInARun, ACleanupPathTooLongForItsBufferEndsWithItsBox) {
  const std::string deep = std::string(240, 'd');
  const std::string name = std::string(30, 'f');
  downloader("mkdir -p modules/" + deep + "\necho x > modules/" + deep + "/" + name + "\n");
  EXPECT_EXIT(run(), ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::pathTooLong, "modules\\" + deep + "\\" + name));
  EXPECT_TRUE(fs::exists(here.path() / ("desk/modules/" + deep + "/" + name)));
  EXPECT_FALSE(fs::exists(here.path() / "desk/mods.d"));
}

#endif

struct Room {
  std::size_t currentDirectory;  // as the services report it
  std::size_t longest;           // the longest relative path accepted
};

void PrintTo(const Room& room, std::ostream* out) {
  *out << "current directory " << room.currentDirectory << ", longest " << room.longest;
}

class PathRoom : public ::testing::TestWithParam<Room> {
 protected:
  PathRoom() { local.pretendCurrentDirectoryLength(GetParam().currentDirectory); }

  InTempDir here;
  FaultyLocalServices local;
};

// A configuration name whose local path "mods.d\\NAME" is `length` long.
std::string configurationOfPath(std::size_t length) {
  return std::string(length - 12, 'n') + ".conf";
}

TEST_P(PathRoom, TheLongestPathIsTriedAndOneMoreIsRefused) {
  const std::size_t longest = GetParam().longest;
  if (longest >= 12) {
    NarrowPath dir;
    const std::string fits = configurationOfPath(longest);
    // Tried: it is not there, which is another box.
    EXPECT_EXIT(readDataPath(u16(fits).c_str(), dir), ::testing::ExitedWithCode(errorExitStatus),
                boxOnStderr(boxes::cannotReadModsD));
  }
  const std::string over = configurationOfPath(std::max<std::size_t>(longest + 1, 12));
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u16(over).c_str(), dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::pathTooLong, "mods.d\\" + over));
}

// Rooms that take the configuration's own path "mods.d\\m.conf".
class DataDirectoryRoom : public PathRoom {};

TEST_P(DataDirectoryRoom, IsTheRoomOfAnyPath) {
  const std::size_t longest = GetParam().longest;
  const auto directoryOf = [](std::size_t length) {
    return "modules/" + std::string(length - 8, 'd');
  };
  writeFile("mods.d/m.conf", "DataPath=./" + directoryOf(longest) + "/\n");
  NarrowPath fits;
  readDataPath(u"m.conf", fits);
  EXPECT_EQ(std::string(fits.c_str()), "modules\\" + std::string(longest - 8, 'd'));

  const std::string over = directoryOf(longest + 1);
  writeFile("mods.d/m.conf", "DataPath=./" + over + "/\n");
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u"m.conf", dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::pathTooLong, over));
}

// 0: no current directory counted (POSIX). 3: "C:\". 257 leaves one
// character, 258 none; a current directory longer than the limit leaves none.
INSTANTIATE_TEST_SUITE_P(CurrentDirectories, PathRoom,
                         ::testing::Values(Room{0, 259}, Room{3, 255}, Room{100, 158}, Room{257, 1},
                                           Room{258, 0}, Room{400, 0}));
INSTANTIATE_TEST_SUITE_P(CurrentDirectories, DataDirectoryRoom,
                         ::testing::Values(Room{0, 259}, Room{3, 255}, Room{240, 18}));

TEST(PathRoomLimit, AFullCurrentDirectoryLeavesNoRoomAtAll) {
  FaultyLocalServices local;
  local.pretendCurrentDirectoryLength(258);
  NarrowPath path;
  EXPECT_EQ(path.limit(), 0u);
  EXPECT_FALSE(path.append("x"));
  EXPECT_TRUE(path.append(""));
  for (const std::size_t beyondTheLimit : {259, 260, 400}) {
    local.pretendCurrentDirectoryLength(beyondTheLimit);
    NarrowPath beyond;
    EXPECT_EQ(beyond.limit(), 0u) << beyondTheLimit;
    EXPECT_FALSE(beyond.append("x")) << beyondTheLimit;
  }
}

}  // namespace
