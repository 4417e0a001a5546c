// The current directory's length as the Win32 services report it, and the
// room it leaves a relative path: Windows counts the two together, with a
// separator, against its limit of 259 characters (wine does not, so the
// limit itself cannot be met here, only the count).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/LocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/PathBuffer.h"
#include "transfer/boxes.h"
#include "transfer/datadirectory.h"

namespace zm {

namespace {

class Win32CurrentDirectory : public ::testing::Test {
 protected:
  // Makes a folder of `name` in the current one, unless a death test's
  // parent made it, and enters it.
  void enter(const std::string& name) {
    std::filesystem::create_directories(name);
    ASSERT_TRUE(SetCurrentDirectoryA(name.c_str()));
  }

  InTempDir folder;
  LocalServices& services = platformLocalServices();
};

TEST_F(Win32CurrentDirectory, ItsLengthIsThatOfItsPath) {
  const std::size_t top = std::filesystem::current_path().string().size();
  EXPECT_EQ(services.currentDirectoryLength(), top);
  enter(std::string(40, 'd'));
  EXPECT_EQ(services.currentDirectoryLength(), top + 41);
}

// Deep enough that the longest configuration path left is 30 characters:
// that one is tried, and one more is refused with its path in the box.
TEST_F(Win32CurrentDirectory, ADeepFolderLeavesARelativePathOnlyTheRest) {
  const std::size_t top = std::filesystem::current_path().string().size();
  const std::size_t longest = 30;
  // The folder entered and the separators before it and after it.
  ASSERT_LT(top + longest, std::size_t{257});
  enter(std::string(257 - top - longest, 'd'));
  ASSERT_EQ(services.currentDirectoryLength() + 1 + longest, std::size_t{259});

  const std::string fits = std::string(longest - 12, 'n') + ".conf";
  const std::string over = "n" + fits;
  NarrowPath dir;
  EXPECT_EXIT(readDataPath(u16(fits).c_str(), dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::cannotReadModsD));
  EXPECT_EXIT(readDataPath(u16(over).c_str(), dir), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::pathTooLong, "mods.d\\" + over));
}

}  // namespace

}  // namespace zm
