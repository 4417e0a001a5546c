// The local file tests: a readable file found in any letter case, and the
// two dot names of a listing.
#include "transfer/localfiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"
#include "tests/support/TestWindow.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

TEST(IsDotEntry, OnlyTheTwoDotNames) {
  EXPECT_TRUE(isDotEntry("."));
  EXPECT_TRUE(isDotEntry(".."));
  for (const char* name : {"", "...", ".conf", "a.", "x"}) EXPECT_FALSE(isDotEntry(name)) << name;
}

TEST(LocalFileExists, ThereOnlyForAReadableFile) {
  InTempDir here;
  writeFile("Quill.exe", "x");
  fs::create_directory("folder");
  EXPECT_EQ(localFileExists("Quill.exe"), Presence::there);
  EXPECT_EQ(localFileExists("missing.exe"), Presence::absent);
  EXPECT_EQ(localFileExists("folder"), Presence::absent);
}

// Desktop names ignore case, as on Windows: the reader is found under any
// spelling, and a folder of its name is no reader.
TEST(LocalFileExists, FindsTheFileInAnyLetterCase) {
  for (const char* name : {"Quill.exe", "QUILL.EXE", "quill.exe", "qUiLl.ExE"}) {
    InTempDir here;
    writeFile(name, "x");
    EXPECT_EQ(testWindow().localFileExists("Quill.exe"), Presence::there) << name;
    EXPECT_EQ(testWindow().localFileExists("QUILL.exe"), Presence::there) << name;
  }
  InTempDir here;
  fs::create_directory("QUILL.EXE");
  writeFile("sub/quill.exe", "x");
  EXPECT_EQ(testWindow().localFileExists("Quill.exe"), Presence::absent);
  EXPECT_EQ(testWindow().localFileExists("sub\\QUILL.EXE"), Presence::there);
}

}  // namespace
