// The folder device's lookups in another case, against changes it makes
// itself and changes made beside it, and the folder index's reads of a folder.
#include "platform/FolderIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/FolderDevice.h"
#include "tests/support/ConnectedFolder.h"
#include "tests/support/TestSupport.h"
#include "transfer/layout.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

// Each name of a folder taken as it stands.
FolderIndex::NameOf nameAsItIs() {
  return [](const fs::directory_entry& entry, std::u16string& name) {
    name = u16(entry.path().filename().string());
    return true;
  };
}

class FolderLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("dev/Shelf/Nested");
    connection.emplace(device, "dev");
    ASSERT_EQ(connection->failure(), "");
    // A name in no case there yet: the device reads the folder's names.
    ASSERT_TRUE(create(u"\\SHELF\\first.txt", "first"));
  }

  bool create(const std::u16string& path, const std::string& content) {
    const DeviceHandle file =
        device.deviceOpenFile(path.c_str(), deviceGenericWrite, deviceShareRead, nullptr,
                              deviceCreateAlways, deviceAttributeNormal, 0);
    if (file == invalidDeviceHandle) return false;
    std::uint32_t written = 0;
    const bool ok = device.deviceWriteFile(
        file, content.data(), static_cast<std::uint32_t>(content.size()), &written, nullptr);
    return device.deviceCloseFile(file) && ok && written == content.size();
  }

  std::string read(const std::u16string& path) {
    const DeviceHandle file =
        device.deviceOpenFile(path.c_str(), deviceGenericRead, deviceShareRead, nullptr,
                              deviceOpenExisting, deviceAttributeNormal, 0);
    if (file == invalidDeviceHandle) return "<none>";
    char buffer[64];
    std::uint32_t got = 0;
    const bool ok = device.deviceReadFile(file, buffer, sizeof buffer, &got, nullptr);
    device.deviceCloseFile(file);
    return ok ? std::string(buffer, got) : "<unread>";
  }

  // The entries of the shelf on disk, each with its content ("/" for a folder).
  std::string shelf() {
    std::set<std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator("dev/Shelf"))
      entries.insert(entry.path().filename().string() + "=" +
                     (entry.is_directory() ? "/" : readFile(entry.path())));
    std::string all;
    for (const std::string& entry : entries) all += entry + " ";
    return all;
  }

  InTempDir here;
  // Every folder indexed, small as they are here: these tests are of how a
  // kept index follows the changes.
  FolderDevice device{FolderDevice::Reasons::inTheBoxAndOnStandardError, 1};
  std::optional<ConnectedFolder> connection;
};

struct OutsideCase {
  const char* name;
  std::function<void()> outside;  // what another program does to dev/Shelf
  const char16_t* path;           // what the device reads then
  const char* expected;
};

// The case by its name, in the test's name too.
void PrintTo(const OutsideCase& c, std::ostream* out) { *out << c.name; }

class ChangedBeside : public FolderLookup, public testing::WithParamInterface<OutsideCase> {};

// Each change comes after the device has read the folder's names, and is seen.
TEST_P(ChangedBeside, TheNextLookupSeesIt) {
  GetParam().outside();
  EXPECT_EQ(read(GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedBeside,
    testing::Values(OutsideCase{"Added", [] { writeFile("dev/Shelf/Added.TXT", "added"); },
                                u"\\shelf\\aDDed.txt", "added"},
                    OutsideCase{"Recased",
                                [] { fs::rename("dev/Shelf/first.txt", "dev/Shelf/FIRST.TXT"); },
                                u"\\shelf\\First.Txt", "first"},
                    OutsideCase{"Removed", [] { fs::remove("dev/Shelf/first.txt"); },
                                u"\\shelf\\FIRST.txt", "<none>"},
                    OutsideCase{"Replaced",
                                [] {
                                  fs::remove("dev/Shelf/first.txt");
                                  writeFile("dev/Shelf/First.txt", "second");
                                },
                                u"\\shelf\\first.TXT", "second"},
                    OutsideCase{"FolderRecreated",
                                [] {
                                  fs::remove("dev/Shelf/Nested");
                                  fs::create_directory("dev/Shelf/NESTED");
                                  writeFile("dev/Shelf/NESTED/Deep", "deep");
                                },
                                u"\\shelf\\nested\\deep", "deep"}),
    [](const testing::TestParamInfo<OutsideCase>& info) { return info.param.name; });

// A name made beside the device in another case is the one the device writes.
TEST_F(FolderLookup, WritesIntoANameMadeBesideItInAnotherCase) {
  writeFile("dev/Shelf/Other.txt", "old");
  ASSERT_TRUE(create(u"\\shelf\\OTHER.TXT", "new"));
  EXPECT_EQ(shelf(), "Nested=/ Other.txt=new first.txt=first ");
}

// What the device makes and takes away itself is found, or not, at once.
TEST_F(FolderLookup, FindsItsOwnChangesInAnyCase) {
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(create(u"\\Shelf\\Made" + u16(std::to_string(i)), std::to_string(i)));
  EXPECT_EQ(read(u"\\shelf\\MADE13"), "13");
  ASSERT_TRUE(device.deviceCreateDirectory(u"\\shelf\\Box", nullptr));
  EXPECT_FALSE(device.deviceCreateDirectory(u"\\shelf\\BOX", nullptr));
  ASSERT_TRUE(create(u"\\shelf\\box\\Lid", "lid"));
  EXPECT_EQ(read(u"\\SHELF\\BOX\\LID"), "lid");
  ASSERT_TRUE(device.deviceDeleteFile(u"\\shelf\\made13"));
  EXPECT_EQ(read(u"\\shelf\\MADE13"), "<none>");
  ASSERT_TRUE(device.deviceDeleteFile(u"\\shelf\\BOX\\lid"));
  ASSERT_TRUE(device.deviceRemoveDirectory(u"\\SHELF\\box"));
  EXPECT_FALSE(fs::exists("dev/Shelf/Box"));
  EXPECT_EQ(read(u"\\shelf\\box\\lid"), "<none>");
}

// A change beside the device before one of its own, in a folder whose names
// it has read, is not lost behind its own.
TEST_F(FolderLookup, SeesAChangeBesideItBeforeOneOfItsOwn) {
  writeFile("dev/Shelf/Beside.txt", "beside");
  ASSERT_TRUE(device.deviceDeleteFile(u"\\Shelf\\first.txt"));
  EXPECT_EQ(read(u"\\shelf\\BESIDE.TXT"), "beside");
}

// A folder replaced by another under the same path, its parent moved away,
// is read again.
TEST_F(FolderLookup, ReadsAFolderAgainThatAnotherReplaced) {
  ASSERT_TRUE(create(u"\\shelf\\nested\\one", "one"));
  // Looked up in another case: the folder, no longer empty, is indexed.
  ASSERT_EQ(read(u"\\shelf\\nested\\ONE"), "one");
  fs::rename("dev/Shelf", "dev/Gone");
  fs::create_directories("dev/Shelf/Nested");
  writeFile("dev/Shelf/Nested/Two", "two");
  EXPECT_EQ(read(u"\\shelf\\nested\\TWO"), "two");
  EXPECT_EQ(read(u"\\shelf\\nested\\one"), "<none>");
}

// Names on disk that differ only in case: taking one away leaves the other
// found under either spelling.
TEST_F(FolderLookup, TwoNamesThatDifferInCaseAreTakenAwayOneAtATime) {
  writeFile("dev/Shelf/twin", "one");
  writeFile("dev/Shelf/TWIN", "two");
  ASSERT_NE(read(u"\\shelf\\Twin"), "<none>");
  ASSERT_TRUE(device.deviceDeleteFile(u"\\shelf\\Twin"));
  EXPECT_NE(read(u"\\shelf\\Twin"), "<none>");
  ASSERT_TRUE(device.deviceDeleteFile(u"\\shelf\\Twin"));
  EXPECT_EQ(read(u"\\shelf\\Twin"), "<none>");
  EXPECT_EQ(shelf(), "Nested=/ first.txt=first ");
}

// The index reads a folder once for a run of names added to it by the
// device, with a watch or by the folder's stamps, and reads it again only
// where the stamp tells a change by something else.
struct CountCase {
  const char* name;
  bool watched;
  int readAfterAdding;   // entries given to nameOf after 50 old and 100 new names
  int readAfterOutside;  // and after one more made beside the device
};

// The case by its name, in the test's name too.
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class ReadsOnce : public testing::TestWithParam<CountCase> {};

TEST_P(ReadsOnce, AFolderForTheNamesAddedToIt) {
  InTempDir here;
  fs::create_directory("folder");
  for (int i = 0; i < 50; ++i) writeFile("folder/old" + std::to_string(i), "");
  int entriesRead = 0;
  FolderIndex index(
      [&](const fs::directory_entry& entry, std::u16string& name) {
        ++entriesRead;
        name = u16(entry.path().filename().string());
        return true;
      },
      GetParam().watched ? platformFolderWatch() : nullptr, 1);
  for (int i = 0; i < 100; ++i) {
    const std::string name = "New" + std::to_string(i);
    ASSERT_EQ(index.find("folder", u16(name)), fs::path());
    ASSERT_TRUE(index.change("folder", fs::path("folder") / name, true,
                             [&] { return writeFile("folder/" + name, ""); }));
  }
  EXPECT_EQ(index.find("folder", u"NEW99"), fs::path("folder") / "New99");
  EXPECT_EQ(entriesRead, GetParam().readAfterAdding);
  writeFile("folder/outside", "");
  EXPECT_EQ(index.find("folder", u"OUTSIDE"), fs::path("folder") / "outside");
  EXPECT_EQ(entriesRead, GetParam().readAfterOutside);
  ASSERT_TRUE(index.change("folder", fs::path("folder") / "old7", false,
                           [] { return fs::remove("folder/old7"); }));
  EXPECT_EQ(index.find("folder", u"OLD7"), fs::path());
}

INSTANTIATE_TEST_SUITE_P(Indexes, ReadsOnce,
                         testing::Values(CountCase{"Stamps", false, 50, 50 + 151},
                                         CountCase{"Watch", true, 50 + 100, 50 + 100 + 1}),
                         [](const testing::TestParamInfo<CountCase>& info) {
                           return std::string(info.param.name);
                         });

// A folder of fewer names than the index keeps is read at each look, and
// what was made in it since is found; one of as many is read once. A folder
// for each module sent would otherwise be kept, its index and its watch.
struct KeptCase {
  const char* name;
  int names;           // in the folder
  int readByTwoLooks;  // entries given to nameOf
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptFromSize : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptFromSize, OnlyAFolderOfManyNamesIsKept) {
  InTempDir here;
  fs::create_directory("folder");
  for (int i = 0; i < GetParam().names; ++i) writeFile("folder/name" + std::to_string(i), "");
  int entriesRead = 0;
  FolderIndex index(
      [&](const fs::directory_entry& entry, std::u16string& name) {
        ++entriesRead;
        name = u16(entry.path().filename().string());
        return true;
      },
      nullptr, 8);
  EXPECT_EQ(index.find("folder", u"NAME0"), fs::path("folder") / "name0");
  EXPECT_EQ(index.find("folder", u"LATER"), fs::path());
  EXPECT_EQ(entriesRead, GetParam().readByTwoLooks);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KeptFromSize,
                         testing::Values(KeptCase{"FewerThanKept", 7, 14},
                                         KeptCase{"AsManyAsKept", 8, 8}),
                         [](const testing::TestParamInfo<KeptCase>& info) {
                           return std::string(info.param.name);
                         });

// A small folder is never kept, so a name made in it beside the device is
// found at the next look, even where the folder's stamp cannot tell it.
TEST(FolderIndex, ASmallFolderShowsANameMadeBesideIt) {
  InTempDir here;
  fs::create_directory("folder");
  writeFile("folder/first", "");
  const fs::file_time_type stamp = fs::last_write_time("folder");
  FolderIndex index(nameAsItIs(), nullptr, 8);
  ASSERT_EQ(index.find("folder", u"SECOND"), fs::path());
  writeFile("folder/second", "");
  // As a clock too coarse to tell the change would leave it.
  fs::last_write_time("folder", stamp);
  EXPECT_EQ(index.find("folder", u"SECOND"), fs::path("folder") / "second");
}

// By the stamps alone: a change beside the device before one of its own is
// not lost behind it.
TEST(FolderIndex, StampsTellAChangeBesideTheDeviceBeforeItsOwn) {
  InTempDir here;
  fs::create_directory("folder");
  writeFile("folder/Kept", "");
  FolderIndex index(nameAsItIs(), nullptr, 1);
  ASSERT_EQ(index.find("folder", u"other"), fs::path());
  writeFile("folder/Beside", "");
  ASSERT_TRUE(index.change("folder", fs::path("folder") / "Kept", false,
                           [] { return fs::remove("folder/Kept"); }));
  EXPECT_EQ(index.find("folder", u"BESIDE"), fs::path("folder") / "Beside");
  EXPECT_EQ(index.find("folder", u"KEPT"), fs::path());
}

}  // namespace

// Of two names that differ only in case, the one found is taken away, by the
// device or beside it: the other is found next, whether a watch or the
// stamps tell the index.
class TwoCases : public testing::TestWithParam<bool> {};

TEST_P(TwoCases, TheOtherIsFoundOnceOneGoes) {
  InTempDir here;
  fs::create_directory("folder");
  writeFile("folder/Same", "");
  writeFile("folder/same", "");
  writeFile("folder/other", "");
  FolderIndex index(nameAsItIs(), GetParam() ? platformFolderWatch() : nullptr, 1);
  const fs::path first = index.find("folder", u"SAME").value_or(fs::path());
  ASSERT_TRUE(first == fs::path("folder/Same") || first == fs::path("folder/same")) << first;
  const fs::path second = first == fs::path("folder/Same") ? "folder/same" : "folder/Same";
  ASSERT_TRUE(index.change("folder", first, false, [&] { return fs::remove(first); }));
  EXPECT_EQ(index.find("folder", u"SAME"), second);
  ASSERT_TRUE(index.change("folder", second, false, [&] { return fs::remove(second); }));
  EXPECT_EQ(index.find("folder", u"SAME"), fs::path());
  EXPECT_EQ(index.find("folder", u"OTHER"), fs::path("folder/other"));
}

INSTANTIATE_TEST_SUITE_P(Indexes, TwoCases, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Watch" : "Stamps");
                         });

// Of names that differ only in case, the one found is the first the folder's
// listing gives, and stays so when another such name is made beside it.
class FirstOfTheSame : public testing::TestWithParam<bool> {};

TEST_P(FirstOfTheSame, IsTheOneTheListingGivesFirst) {
  InTempDir here;
  for (const char* name : {"Same", "other", "same", "SAME", "sAmE", "last"})
    ASSERT_TRUE(writeFile(fs::path("folder") / name, ""));
  fs::path first;
  for (const fs::directory_entry& entry : fs::directory_iterator("folder")) {
    const std::string name = entry.path().filename().string();
    if (first.empty() && name != "other" && name != "last") first = entry.path();
  }
  FolderIndex index(nameAsItIs(), GetParam() ? platformFolderWatch() : nullptr, 1);
  EXPECT_EQ(index.find("folder", u"same"), first);
  ASSERT_TRUE(index.change("folder", fs::path("folder") / "SaMe", true,
                           [] { return writeFile("folder/SaMe", ""); }));
  EXPECT_EQ(index.find("folder", u"SAME"), first);
}

INSTANTIATE_TEST_SUITE_P(Indexes, FirstOfTheSame, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Watch" : "Stamps");
                         });

namespace {

// A watch whose every folder stays watched and that tells only what the test
// says: that changes to every folder went untold.
class LosingWatch : public FolderWatch {
 public:
  bool watch(const fs::path&) override { return true; }
  bool watching(const fs::path&) override { return true; }
  void unwatch(const fs::path&) override {}
  void unwatchAll() override {}
  void changes(const Each& each) override {
    if (lost) each({}, {}, Change::lost);
    lost = false;
  }
  bool lost = false;
};

}  // namespace

// Changes the watch lost may have taken any name away: every folder is read again.
TEST(FolderIndex, DistrustsEveryFolderWhenTheWatchLostChanges) {
  InTempDir here;
  ASSERT_TRUE(writeFile("folder/Kept", ""));
  ASSERT_TRUE(writeFile("elsewhere/Moved", ""));
  auto watch = std::make_unique<LosingWatch>();
  LosingWatch& losing = *watch;
  FolderIndex index(nameAsItIs(), std::move(watch), 1);
  ASSERT_EQ(index.find("folder", u"KEPT"), fs::path("folder/Kept"));
  ASSERT_EQ(index.find("elsewhere", u"MOVED"), fs::path("elsewhere/Moved"));
  fs::remove("folder/Kept");
  fs::rename("elsewhere/Moved", "elsewhere/Gone");
  losing.lost = true;
  EXPECT_EQ(index.find("folder", u"KEPT"), fs::path());
  EXPECT_EQ(index.find("elsewhere", u"MOVED"), fs::path());
  EXPECT_EQ(index.find("elsewhere", u"GONE"), fs::path("elsewhere/Gone"));
}

// More changes than the kernel queues for the watch: what it dropped, a name
// taken away beside the device, is read again from the folder.
TEST(FolderIndex, ReadsAgainWhatTheKernelsWatchQueueDropped) {
  std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
  long queued = 0;
  if (!(limit >> queued) || queued > 200000)
    GTEST_SKIP() << "the kernel queues too many changes to overflow here: " << queued;
  InTempDir here;
  ASSERT_TRUE(writeFile("folder/Kept", ""));
  ASSERT_TRUE(writeFile("folder/a", ""));
  FolderIndex index(nameAsItIs(), platformFolderWatch(), 1);
  ASSERT_EQ(index.find("folder", u"KEPT"), fs::path("folder/Kept"));
  // Each move queues two changes.
  for (long i = 0; i <= queued / 4; ++i) {
    fs::rename("folder/a", "folder/b");
    fs::rename("folder/b", "folder/a");
  }
  fs::remove("folder/Kept");
  EXPECT_EQ(index.find("folder", u"KEPT"), fs::path());
  EXPECT_EQ(index.find("folder", u"A"), fs::path("folder/a"));
}
