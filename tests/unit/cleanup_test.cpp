// The cleanup's deletion of a local tree: every entry it meets, links
// deleted themselves, and the walk stopped at the first failure.
#include "transfer/cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CallLog.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/localfiles.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

const RefuseTooLong noPathTooLong = [](const char* directory, const char* name) {
  ADD_FAILURE() << "refused as too long: " << directory << " " << name;
};

// One tree deleted by a cleanup of its own.
bool deleteTree(const char* dir, const RefuseTooLong& refuse = noPathTooLong) {
  Cleanup cleanup;
  return deleteLocalTree(dir, refuse, cleanup);
}

TEST(DeleteLocalTree, AMissingDirectoryDeletesNothing) {
  InTempDir here;
  EXPECT_FALSE(deleteTree("modules"));
}

TEST(DeleteLocalTree, RemovesAnEmptyDirectory) {
  InTempDir here;
  fs::create_directory("mods.d");
  EXPECT_TRUE(deleteTree("mods.d"));
  EXPECT_FALSE(fs::exists("mods.d"));
}

TEST(DeleteLocalTree, RemovesATreeOfSeveralLevels) {
  InTempDir here;
  for (const char* file : {"modules/a.dat", "modules/plain/b.dat", "modules/plain/atlas/c.dat",
                           "modules/plain/atlas/.hidden", "modules/indexed/d.idx"})
    writeFile(file, "data");
  fs::create_directories("modules/empty/deeper");
  EXPECT_TRUE(deleteTree("modules"));
  EXPECT_FALSE(fs::exists("modules"));
}

// Lists every directory with "." and ".." last, as some file systems do.
class DotsLast : public FaultyLocalServices {
 public:
  LocalHandle findFirstFile(const char* pattern, LocalFindData& entry) override {
    LocalHandle search = FaultyLocalServices::findFirstFile(pattern, entry);
    if (search == invalidLocalHandle) return search;
    std::vector<LocalFindData> all{entry}, dots;
    while (FaultyLocalServices::findNextFile(search, entry) == FindStep::found)
      all.push_back(entry);
    FaultyLocalServices::findClose(search);
    listing.clear();
    for (const auto& e : all) (isDotEntry(e.name) ? dots : listing).push_back(e);
    listing.insert(listing.end(), dots.begin(), dots.end());
    entry = listing.front();
    next = 1;
    return 1;
  }
  FindStep findNextFile(LocalHandle, LocalFindData& entry) override {
    if (next == listing.size()) return FindStep::noMoreFiles;
    entry = listing[next++];
    return FindStep::found;
  }
  void findClose(LocalHandle) override {}

 private:
  std::vector<LocalFindData> listing;
  std::size_t next = 0;
};

TEST(DeleteLocalTree, ExaminesTheFirstListedEntryToo) {
  InTempDir here;
  writeFile("mods.d/only.conf", "x");
  DotsLast local;
  EXPECT_TRUE(deleteTree("mods.d"));
  EXPECT_FALSE(fs::exists("mods.d"));
}

// Whichever file the walk meets first cannot be deleted: nothing after it
// is tried, in its folder or in any other.
TEST(DeleteLocalTree, AFileThatCannotBeDeletedStopsTheWalk) {
  InTempDir here;
  for (const char* file : {"modules/plain/locked.dat", "modules/plain/other.dat",
                           "modules/indexed/third.dat", "modules/fourth.dat"})
    writeFile(file, "x");
  const std::vector<std::string> before = treeOf("modules");
  FaultyLocalServices local;
  local.failCall(LocalOp::deleteFile, 1);
  EXPECT_FALSE(deleteTree("modules"));
  EXPECT_EQ(treeOf("modules"), before);
  EXPECT_EQ(callsOf(local.log(), {"delete"}).size(), 1u);
}

TEST(DeleteLocalTree, AListingThatBreaksOffStopsTheWalk) {
  InTempDir here;
  writeFile("modules/a.dat", "x");
  FaultyLocalServices local;
  local.failCall(LocalOp::findNextFile, 1);
  EXPECT_FALSE(deleteTree("modules"));
  EXPECT_TRUE(fs::exists("modules"));
}

// A folder that the system cannot tell from a link is never walked: the
// walk could delete what a link leads to.
TEST(DeleteLocalTree, AFolderNotToldFromALinkStopsTheWalk) {
  InTempDir here;
  writeFile("modules/a.dat", "x");
  FaultyLocalServices local;
  local.failPath(LocalOp::entryOf, "modules");
  Cleanup cleanup;
  EXPECT_FALSE(deleteLocalTree("modules", noPathTooLong, cleanup));
  EXPECT_EQ(std::string(cleanup.stuck.c_str()), "modules");
  EXPECT_EQ(readFile("modules/a.dat"), "x");
}

// A path that would not fit is refused, never passed over: the walk names
// it to its caller and stops there, with the entry still in place.
TEST(DeleteLocalTree, APathTooLongForItsBufferIsRefused) {
  InTempDir here;
  // The relative paths alone count, wherever the test runs.
  FaultyLocalServices local;
  local.pretendCurrentDirectoryLength(0);
  const std::string deep = "modules\\" + std::string(240, 'd');
  writeFile("modules/" + std::string(240, 'd') + "/" + std::string(20, 'f'), "x");
  std::vector<std::string> refused;
  const RefuseTooLong record = [&](const char* directory, const char* name) {
    refused.push_back(std::string(directory) + "|" + name);
  };
  EXPECT_FALSE(deleteTree("modules", record));
  EXPECT_EQ(refused, std::vector<std::string>{deep + "|" + std::string(20, 'f')});
  EXPECT_TRUE(fs::exists("modules/" + std::string(240, 'd') + "/" + std::string(20, 'f')));
}

TEST(DeleteLocalTree, ALinkIsRemovedWithoutTouchingWhatItPointsAt) {
  if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
  InTempDir here;
  writeFile("outside/keep.dat", "x");
  fs::create_directory("modules");
  fs::create_directory_symlink(fs::absolute("outside"), "modules/link");
  Cleanup cleanup;
  EXPECT_TRUE(deleteLocalTree("modules", noPathTooLong, cleanup));
  // At once: a link taken for something held would be tried again and again.
  EXPECT_EQ(cleanup.waited, 0u);
  EXPECT_STREQ(cleanup.stuck.c_str(), "");
  EXPECT_EQ(fs::symlink_status("modules/link").type(), fs::file_type::not_found);
  EXPECT_FALSE(fs::exists("modules"));
  EXPECT_EQ(readFile("outside/keep.dat"), "x");
}

// A link that stands for the whole tree is deleted itself: the folder it
// points at keeps every file.
TEST(DeleteLocalTree, ALinkStandingForTheTreeIsRemovedItself) {
  if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
  InTempDir here;
  writeFile("outside/mine.conf", "DataPath=./modules/mine/\n");
  writeFile("outside/deeper/mine.dat", "mine");
  fs::create_directory_symlink(fs::absolute("outside"), "mods.d");
  EXPECT_TRUE(deleteTree("mods.d"));
  EXPECT_FALSE(fs::exists(fs::symlink_status("mods.d")));
  EXPECT_EQ(readFile("outside/mine.conf"), "DataPath=./modules/mine/\n");
  EXPECT_EQ(readFile("outside/deeper/mine.dat"), "mine");
}

}  // namespace
