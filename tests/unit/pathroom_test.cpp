// The room a local path has: Windows counts the current directory and a
// separator in front of a relative path against its limit of 259 characters,
// and the path that would not fit gets the too-long box with the path in it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/PathBuffer.h"
#include "transfer/datadirectory.h"
#include "transfer/messages.h"

using namespace zm;

namespace {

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

const std::string tooLong = std::string(messages::pathTooLong);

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
                boxOnStderr(messages::processFailed, messages::cannotReadModsD));
  }
  const std::string over = configurationOfPath(std::max<std::size_t>(longest + 1, 12));
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u16(over).c_str(), dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(messages::processFailed, tooLong + "mods.d\\" + over));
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
              boxOnStderr(messages::processFailed, tooLong + over));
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
