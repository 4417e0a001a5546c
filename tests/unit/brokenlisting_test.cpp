// The folder index and the folder device over a folder whose listing breaks
// off part-way, as on a failing card: run with tests/tools/readdirfault
// preloaded. A name after the break is never taken for one that is not there.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/FolderDevice.h"
#include "platform/FolderIndex.h"
#include "tests/support/TestSupport.h"
#include "transfer/layout.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

// From now on the `listing`th listing of `folder` gives `entries` names, then fails.
void breakListing(const fs::path& folder, int listing, int entries) {
  const std::string fault =
      folder.string() + " " + std::to_string(listing) + " " + std::to_string(entries);
  setenv("ZM_READDIR_FAULT", fault.c_str(), 1);
}

// True when a listing broken this way does fail: the fault is preloaded.
bool listingsBreak() {
  const fs::path probe = fs::temp_directory_path();
  breakListing(probe, 1, 0);
  std::error_code error;
  fs::directory_iterator listing(probe, error);
  if (!error && listing != fs::directory_iterator()) listing.increment(error);
  unsetenv("ZM_READDIR_FAULT");
  return static_cast<bool>(error);
}

std::string inCapitals(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::vector<fs::path> listingOf(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename());
  return names;
}

struct BreakCase {
  const char* name;
  bool watched;
  int entriesBeforeTheBreak;
};

// The case by its name, in the test's name too.
void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class ListingBreaksOff : public testing::TestWithParam<BreakCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listingsBreak()) << "tests/tools/readdirfault is not preloaded";
  }
  void TearDown() override { unsetenv("ZM_READDIR_FAULT"); }
};

// The name sought is the first the broken listing no longer gives: the index
// cannot tell it is there, and reads the folder whole at the next look.
TEST_P(ListingBreaksOff, TheIndexTellsNothingAndReadsTheFolderAgain) {
  InTempDir here;
  const fs::path folder = here.path() / "folder";
  for (const char* name : {"Atlas", "Ledger", "Glossary", "Almanac", "Notes"})
    ASSERT_TRUE(writeFile(folder / name, ""));
  const fs::path sought = listingOf(folder).at(GetParam().entriesBeforeTheBreak);
  FolderIndex index(
      [](const fs::directory_entry& entry, std::u16string& name) {
        name = u16(entry.path().filename().string());
        return true;
      },
      GetParam().watched ? platformFolderWatch() : nullptr, 1);
  breakListing(folder, 1, GetParam().entriesBeforeTheBreak);
  EXPECT_EQ(index.find(folder, u16(sought.string())), std::nullopt);
  EXPECT_EQ(index.find(folder, u16(inCapitals(sought.string()))), folder / sought);
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, ListingBreaksOff,
    testing::Values(BreakCase{"StampsAtOnce", false, 0}, BreakCase{"StampsAfterTwo", false, 2},
                    BreakCase{"WatchAtOnce", true, 0}, BreakCase{"WatchAfterTwo", true, 2}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

struct MakeCase {
  const char* name;
  bool (*make)(FolderDevice& device);  // makes "\SHELF\MEMO" in another case than on disk
};

// The case by its name, in the test's name too.
void PrintTo(const MakeCase& c, std::ostream* out) { *out << c.name; }

class DeviceListingBreaksOff : public testing::TestWithParam<MakeCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listingsBreak()) << "tests/tools/readdirfault is not preloaded";
  }
  void TearDown() override { unsetenv("ZM_READDIR_FAULT"); }
};

// The device cannot tell whether the folder holds the name in another case:
// it makes nothing, rather than a second entry beside the one on disk.
TEST_P(DeviceListingBreaksOff, MakesNoSecondNameBesideOneInAnotherCase) {
  InTempDir here;
  ASSERT_TRUE(writeFile("dev/Shelf/Memo", "memo"));
  ASSERT_TRUE(writeFile("dev/Shelf/Other", "other"));
  setenv(deviceFolderVariable, "dev", 1);
  FolderDevice device;
  device.nameLibraryFolders(libraryFolderNames());
  DeviceInitRecord record = connectionRecord();
  ASSERT_GE(device.deviceConnect(&record), 0);
  ASSERT_EQ(record.result, 0);
  unsetenv(deviceFolderVariable);
  breakListing(fs::canonical("dev/Shelf"), 1, 0);
  EXPECT_FALSE(GetParam().make(device));
  EXPECT_EQ(treeOf("dev"), (std::vector<std::string>{"Shelf/", "Shelf/Memo", "Shelf/Other"}));
}

INSTANTIATE_TEST_SUITE_P(
    Makes, DeviceListingBreaksOff,
    testing::Values(MakeCase{"AFile",
                             [](FolderDevice& device) {
                               const DeviceHandle file = device.deviceOpenFile(
                                   u"\\SHELF\\MEMO", deviceGenericWrite, deviceShareRead, nullptr,
                                   deviceCreateAlways, deviceAttributeNormal, 0);
                               return file != invalidDeviceHandle && device.deviceCloseFile(file);
                             }},
                    MakeCase{"AFolder",
                             [](FolderDevice& device) {
                               return device.deviceCreateDirectory(u"\\SHELF\\MEMO", nullptr);
                             }}),
    [](const testing::TestParamInfo<MakeCase>& info) { return std::string(info.param.name); });

}  // namespace
