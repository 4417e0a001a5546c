// The POSIX desktop services on the real file system: what the fault layer
// stands in for elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/LocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/PathBuffer.h"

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

// POSIX counts no current directory in front of a relative path: however deep
// the folder, a local path keeps its whole room of 259 characters.
TEST(PosixLocalServices, ADeepFolderLeavesAPathItsWholeRoom) {
  InTempDir here;
  const std::string deep(200, 'd');
  fs::create_directories(fs::path(deep) / deep);
  fs::current_path(fs::path(deep) / deep);
  NarrowPath path;
  EXPECT_TRUE(path.append(std::string(259, 'p').c_str()));
  fs::current_path(here.path());
}

}  // namespace
