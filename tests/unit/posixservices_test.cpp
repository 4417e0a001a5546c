// The POSIX desktop services on the real file system: what the fault layer
// stands in for elsewhere.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/LocalServices.h"
#include "tests/support/TestSupport.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

// A read the kernel refuses is a failed read, never the end of the file:
// /proc/self/mem opens, but reading it at offset 0 fails with EIO.
TEST(PosixLocalServices, AReadErrorIsAFailedRead) {
  LocalServices& local = platformLocalServices();
  const LocalHandle file = local.openForReading("/proc/self/mem");
  ASSERT_NE(file, invalidLocalHandle);
  char buffer[16];
  std::uint32_t got = 99;
  EXPECT_FALSE(local.readFile(file, buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);
  local.closeFile(file);
}

// As on Windows, a pattern matches names without regard to case.
TEST(PosixLocalServices, PatternsMatchInAnyLetterCase) {
  InTempDir here;
  for (const char* name : {"X.CONF", "y.conf", "Z.Conf", "notes.txt"}) writeFile(name, "x");
  LocalServices& local = platformLocalServices();
  std::set<std::string> found;
  LocalFindData entry;
  const LocalHandle search = local.findFirstFile("*.conf", entry);
  ASSERT_NE(search, invalidLocalHandle);
  do found.insert(entry.name);
  while (local.findNextFile(search, entry) == FindStep::found);
  local.findClose(search);
  EXPECT_EQ(found, (std::set<std::string>{"X.CONF", "Z.Conf", "y.conf"}));
}

// A mount point refuses with EBUSY: held, unlike a folder that is missing.
TEST(PosixLocalServices, AFolderInUseIsHeld) {
  if (geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  InTempDir here;
  fs::create_directory("busy");
  ASSERT_EQ(mount("busy", "busy", nullptr, MS_BIND, nullptr), 0);
  LocalServices& local = platformLocalServices();
  const Deletion busy = local.removeDirectory("busy");
  umount2("busy", MNT_DETACH);
  EXPECT_EQ(busy, Deletion::held);
  EXPECT_EQ(local.removeDirectory("missing"), Deletion::failed);
  EXPECT_EQ(local.deleteFile("missing"), Deletion::failed);
  EXPECT_EQ(local.removeDirectory("busy"), Deletion::deleted);
}

// The lock is the open file's own: another open of the same file, in this
// process or another, cannot take it, and the lock's deletion leaves the
// name free for a new marker.
TEST(PosixLocalServices, ALockHoldsUntilItsFileIsDeleted) {
  InTempDir here;
  LocalServices& local = platformLocalServices();
  LocalHandle first = invalidLocalHandle;
  LocalHandle second = invalidLocalHandle;
  ASSERT_EQ(local.lockFile("marker", first), Locking::locked);
  EXPECT_EQ(local.lockFile("marker", second), Locking::held);
  EXPECT_EQ(std::system("flock -n marker true"), 256) << "a child took the lock";
  EXPECT_EQ(local.deleteLockedFile("marker", first), Deletion::deleted);
  EXPECT_FALSE(fs::exists("marker"));
  ASSERT_EQ(local.lockFile("marker", second), Locking::locked);
  local.closeFile(second);
  EXPECT_EQ(local.lockFile("missing\\marker", second), Locking::failed);
}

TEST(PosixLocalServices, APauseLastsAtLeastItsTime) {
  const auto start = std::chrono::steady_clock::now();
  platformLocalServices().pause(60);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

}  // namespace
