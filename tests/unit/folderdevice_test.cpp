// The folder device's files once connected: listing, opening, reading,
// writing and deleting, always inside its folder.
#include "platform/FolderDevice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/LocalServices.h"
#include "tests/support/ConnectedFolder.h"
#include "tests/support/TestSupport.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

// Runs each test against a device connected to a folder "dev" on disk. The helpers go through the
// device's own calls, while writeFile, readFile, treeOf and the fs calls work on the disk
// directly, so a test can prepare one side and check the other. The helpers hand a failure back as
// a value, "<failed>", false or an invalid handle, so that a test can expect a refusal as easily
// as a success.
class FolderDeviceFiles : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a device that did
  // not connect.
  void SetUp() override { ASSERT_EQ(connection.failure(), ""); }

  // name -> attribute word of each entry the device lists for the pattern.
  std::map<std::string, std::uint32_t> list(const std::u16string& pattern) {
    std::uint32_t count = 0;
    DeviceFindRecord* records = nullptr;
    std::map<std::string, std::uint32_t> entries;
    // A failed listing gives an entry that no test file bears, which keeps it apart from an empty
    // map, a listing that succeeded with no entries.
    if (!device.deviceFindAllFiles(pattern.c_str(), deviceListingFlags, &count, &records))
      return {{"<failed>", 0}};
    // The map drops the order of the records, so tests don't depend on the order in which the disk
    // lists a folder.
    for (std::uint32_t i = 0; i < count; ++i)
      entries[utf8(records[i].name)] = records[i].attributes;
    // The names are copied into the map by now, so the records can go back to the device. A
    // listing may leave the pointer null, and then there is nothing to free.
    if (records != nullptr) {
      EXPECT_TRUE(device.deviceFreeListing(records));
    }
    return entries;
  }

  // Opens only what exists, and for reading. The caller closes the handle it gets.
  DeviceHandle open(const std::u16string& path) {
    return device.deviceOpenFile(path.c_str(), deviceGenericRead, deviceShareRead, nullptr,
                                 deviceOpenExisting, deviceAttributeNormal, 0);
  }

  bool create(const std::u16string& path, const std::string& content) {
    DeviceHandle file =
        device.deviceOpenFile(path.c_str(), deviceGenericWrite, deviceShareRead, nullptr,
                              deviceCreateAlways, deviceAttributeNormal, 0);
    if (file == invalidDeviceHandle) return false;
    std::uint32_t written = 0;
    // A write that reports success but took fewer bytes than given counts as failed.
    const bool ok =
        device.deviceWriteFile(file, content.data(), static_cast<std::uint32_t>(content.size()),
                               &written, nullptr) &&
        written == content.size();
    // The close stands before ok so that it runs after a failed write too; the other way round, &&
    // would skip it and leave the file open.
    return device.deviceCloseFile(file) && ok;
  }

  std::string read(const std::u16string& path) {
    DeviceHandle file = open(path);
    if (file == invalidDeviceHandle) return "<failed>";
    std::string content;
    // Smaller than most contents here, so that a read continues over several calls: the 11 bytes
    // of "old content" come as 7, then 4, then 0, which ends the loop.
    char buffer[7];
    std::uint32_t got = 0;
    while (device.deviceReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
      content.append(buffer, got);
    device.deviceCloseFile(file);
    return content;
  }

  // The order of these members matters: connection is built with device and so must follow it, and
  // destruction runs in reverse, ending with the connection gone first and the directory last.
  InTempDir here;
  FolderDevice device;
  ConnectedFolder connection{device, "dev"};
};

// As on a handheld, a file open for reading or writing, under any spelling
// of its name, is not deleted until it is closed.
TEST_F(FolderDeviceFiles, AFileThatIsOpenIsNotDeleted) {
  writeFile("dev/lib/kept.conf", "kept");
  for (const bool writing : {false, true}) {
    SCOPED_TRACE(writing ? "open for writing" : "open for reading");
    // The file for writing is made by this open itself; the one for reading was put on disk before
    // the loop.
    const DeviceHandle file =
        writing ? device.deviceOpenFile(u"\\lib\\written.conf", deviceGenericWrite, deviceShareRead,
                                        nullptr, deviceCreateAlways, deviceAttributeNormal, 0)
                : open(u"\\lib\\kept.conf");
    ASSERT_NE(file, invalidDeviceHandle);
    const std::u16string path = writing ? u"\\LIB\\Written.conf" : u"\\LIB\\KEPT.conf";
    EXPECT_FALSE(device.deviceDeleteFile(path.c_str()));
    EXPECT_TRUE(fs::exists(writing ? "dev/lib/written.conf" : "dev/lib/kept.conf"));
    EXPECT_TRUE(device.deviceCloseFile(file));
    // The same call with the same path now succeeds, which shows that the open handle alone was
    // the reason for the refusal.
    EXPECT_TRUE(device.deviceDeleteFile(path.c_str()));
    EXPECT_FALSE(fs::exists(writing ? "dev/lib/written.conf" : "dev/lib/kept.conf"));
  }
}

TEST_F(FolderDeviceFiles, SignalsTheConnectionAtOnce) {
  DeviceInitRecord record = connectionRecord();
  ASSERT_GE(connectAsACard(device, record), 0);
  // With a wait of 0 the event must already be signalled when the connecting call returns.
  EXPECT_TRUE(localServices().waitForEvent(record.event, 0));
  EXPECT_EQ(record.result, 0);
}

TEST_F(FolderDeviceFiles, ListsOnlyTheDirectorysOwnDeviceEntries) {
  if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
  writeFile("dev/A/mods.d/x.conf", "x");
  fs::create_directories("dev/A/modules");
  writeFile("dev/A/Été.txt", "e");
  // On disk this is one name, but to the device a backslash separates directories. The next one
  // holds a byte that never occurs in UTF-8, so it has no UTF-16 form.
  writeFile("dev/A/back\\slash", "b");
  writeFile("dev/A/bad\xff", "u");
  writeFile("outside/secret", "s");
  // The targets are absolute because a relative one would be resolved from the link's own
  // directory, dev/A, and not from the test's.
  fs::create_directory_symlink(fs::absolute("outside"), "dev/A/link");
  fs::create_symlink(fs::absolute("outside/secret"), "dev/A/filelink");

  const std::map<std::string, std::uint32_t> expected{{"mods.d", deviceAttributeDirectory},
                                                      {"modules", deviceAttributeDirectory},
                                                      {"Été.txt", deviceAttributeNormal}};
  EXPECT_EQ(list(u"\\A\\*"), expected);
  EXPECT_EQ(list(u"\\a\\*.TXT"), (std::map<std::string, std::uint32_t>{{"Été.txt", 0x80}}));
  EXPECT_EQ(list(u"\\A\\MODS.D\\*"), (std::map<std::string, std::uint32_t>{{"x.conf", 0x80}}));
  // A directory that doesn't exist fails to list; it is not taken for an empty one.
  EXPECT_EQ(list(u"\\A\\empty\\*"), (std::map<std::string, std::uint32_t>{{"<failed>", 0}}));
}

TEST_F(FolderDeviceFiles, PathsIgnoreCaseAndNeedNoLeadingSeparator) {
  writeFile("dev/A/mods.d/x.conf", "old content");
  writeFile(fs::u8path("dev/été/Ægir.conf"), "latin");
  EXPECT_EQ(read(u"\\a\\MODS.D\\X.CONF"), "old content");
  EXPECT_EQ(read(u16("\\ÉTÉ\\æGIR.CONF")), "latin");
  EXPECT_EQ(list(u16("\\ÉtÉ\\Æ*")), (std::map<std::string, std::uint32_t>{{"Ægir.conf", 0x80}}));
  // The module names of every code page the desktop may have, not Latin-1 alone.
  writeFile(fs::u8path("dev/Ζωή/Книга.conf"), "greek and cyrillic");
  writeFile(fs::u8path("dev/Łódź/dąb.conf"), "central european");
  EXPECT_EQ(read(u16("\\ΖΩΉ\\кНИГА.CONF")), "greek and cyrillic");
  EXPECT_EQ(read(u16("\\łÓDŹ\\DĄB.conf")), "central european");
  EXPECT_EQ(read(u"A\\mods.d\\x.conf"), "old content");
  // The spelling on disk wins: the write goes into x.conf, and no second file X.conf appears
  // beside it.
  EXPECT_TRUE(create(u"\\A\\mods.d\\X.conf", "new"));
  EXPECT_EQ(treeOf("dev/A/mods.d"), std::vector<std::string>{"x.conf"});
  EXPECT_EQ(readFile("dev/A/mods.d/x.conf"), "new");
}

TEST_F(FolderDeviceFiles, OpeningFollowsTheDispositions) {
  writeFile("dev/f.dat", "a long old content");
  EXPECT_EQ(open(u"\\missing.dat"), invalidDeviceHandle);
  EXPECT_EQ(open(u"\\"), invalidDeviceHandle);
  EXPECT_TRUE(create(u"\\f.dat", "short"));
  // The old content must be cut off, not just overwritten: otherwise "shortg old content" would be
  // left.
  EXPECT_EQ(readFile("dev/f.dat"), "short");
  // Creating a file doesn't create the directory it should lie in.
  EXPECT_FALSE(create(u"\\nowhere\\f.dat", "x"));
  EXPECT_FALSE(device.deviceCloseFile(12345));
}

TEST_F(FolderDeviceFiles, NeverReachesOutsideItsFolder) {
  if (!symlinksAvailable) GTEST_SKIP() << "no symbolic links on this platform";
  writeFile("outside/secret", "s");
  writeFile("dev/A/inside", "i");
  fs::create_directory_symlink(fs::absolute("outside"), "dev/link");
  fs::create_symlink(fs::absolute("outside/secret"), "dev/A/filelink");
  // Dot components are refused even where the path would end inside the folder, as \A\..\A\inside
  // does. That file exists, so the refusal can't come from a missing file.
  for (const char16_t* path : {u"\\..\\outside\\secret", u"\\A\\..\\A\\inside", u"\\.\\A\\inside",
                               u"\\link\\secret", u"\\A\\filelink", u"\\A/../../outside/secret"})
    EXPECT_EQ(open(path), invalidDeviceHandle) << utf8(path);
  EXPECT_FALSE(create(u"\\link\\new", "x"));
  EXPECT_FALSE(create(u"\\A\\filelink", "x"));
  EXPECT_FALSE(create(u"\\..\\escaped", "x"));
  EXPECT_FALSE(device.deviceDeleteFile(u"\\A\\filelink"));
  EXPECT_FALSE(device.deviceCreateDirectory(u"\\link\\made", nullptr));
  // An open for writing through filelink would have emptied this file, and one through link would
  // have added a name to the directory.
  EXPECT_EQ(readFile("outside/secret"), "s");
  EXPECT_EQ(treeOf("outside"), std::vector<std::string>{"secret"});
}

TEST_F(FolderDeviceFiles, AReadAfterWritesToTheSameFileSeesThem) {
  writeFile("dev/f.dat", "0123456789");
  DeviceHandle file =
      device.deviceOpenFile(u"\\f.dat", deviceGenericRead | deviceGenericWrite, deviceShareRead,
                            nullptr, deviceOpenExisting, deviceAttributeNormal, 0);
  ASSERT_NE(file, invalidDeviceHandle);
  std::uint32_t count = 0;
  ASSERT_TRUE(device.deviceWriteFile(file, "ab", 2, &count, nullptr));
  char buffer[3];
  ASSERT_TRUE(device.deviceReadFile(file, buffer, sizeof buffer, &count, nullptr));
  // Reading and writing share one position: the two bytes written move it to 2, so the next three
  // bytes are "234".
  EXPECT_EQ(std::string(buffer, count), "234");
  EXPECT_TRUE(device.deviceCloseFile(file));
  EXPECT_EQ(readFile("dev/f.dat"), "ab23456789");
}

TEST_F(FolderDeviceFiles, NamesWithControlCharactersAreNoDeviceNames) {
  EXPECT_FALSE(create(u"\\bell\x07", "b"));
  EXPECT_FALSE(device.deviceCreateDirectory(u"\\line\nfeed", nullptr));
  // The refused calls must leave nothing behind, not even an empty file.
  EXPECT_TRUE(treeOf("dev").empty());
  // Where the disk can hold such a name (not on Windows), the device lists
  // nothing of it and cannot reach it.
  writeFile("dev/plain", "p");
  writeFile("dev/tab\there", "t");
  if (fs::exists("dev/tab\there")) {
    EXPECT_EQ(list(u"\\*"), (std::map<std::string, std::uint32_t>{{"plain", 0x80}}));
    EXPECT_EQ(open(u"\\tab\there"), invalidDeviceHandle);
  }
}

TEST_F(FolderDeviceFiles, AWriteOfNothingPutsWhatWasWrittenOnDisk) {
  DeviceHandle file = device.deviceOpenFile(u"\\f.dat", deviceGenericWrite, deviceShareRead,
                                            nullptr, deviceCreateAlways, deviceAttributeNormal, 0);
  ASSERT_NE(file, invalidDeviceHandle);
  const std::string piece(10000, 'p');
  std::uint32_t written = 0;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(device.deviceWriteFile(file, piece.data(), 10000, &written, nullptr));
  ASSERT_TRUE(device.deviceWriteFile(file, piece.data(), 0, &written, nullptr));
  // Measured while the file is still open, since closing could also bring the data to disk. All 3
  // * 10000 bytes must be there after the empty write.
  EXPECT_EQ(fs::file_size("dev/f.dat"), 30000u);
  EXPECT_TRUE(device.deviceCloseFile(file));
}

TEST_F(FolderDeviceFiles, NamesTravelAsUtf16) {
  EXPECT_TRUE(create(u16("\\Ünïcødé-日本.conf"), "u"));
  EXPECT_EQ(readFile(fs::u8path("dev/Ünïcødé-日本.conf")), "u");
  EXPECT_EQ(list(u"\\*"), (std::map<std::string, std::uint32_t>{{"Ünïcødé-日本.conf", 0x80}}));
}

TEST_F(FolderDeviceFiles, DirectoriesAndFilesAreCreatedAndRemovedOneAtATime) {
  EXPECT_TRUE(device.deviceCreateDirectory(u"\\A\\", nullptr));
  EXPECT_FALSE(device.deviceCreateDirectory(u"\\a", nullptr));
  // Only the last component is made; B is missing, so C can't be.
  EXPECT_FALSE(device.deviceCreateDirectory(u"\\B\\C", nullptr));
  // Deleting as a file refuses a directory, empty as here or filled as further down.
  EXPECT_FALSE(device.deviceDeleteFile(u"\\A"));
  EXPECT_EQ(treeOf("dev"), std::vector<std::string>{"A/"});
  EXPECT_TRUE(create(u"\\A\\f", "x"));
  // A directory must be empty before it can go, so f is deleted first, and then the same removal
  // succeeds.
  EXPECT_FALSE(device.deviceRemoveDirectory(u"\\A"));
  EXPECT_FALSE(device.deviceDeleteFile(u"\\A"));
  EXPECT_TRUE(device.deviceDeleteFile(u"\\a\\F"));
  EXPECT_TRUE(device.deviceRemoveDirectory(u"\\A\\"));
  // The device's root stays even when it is empty.
  EXPECT_FALSE(device.deviceRemoveDirectory(u"\\"));
  EXPECT_TRUE(treeOf("dev").empty());
}

TEST_F(FolderDeviceFiles, ForgetsItsFolderOnDisconnect) {
  writeFile("dev/f", "x");
  device.deviceDisconnect();
  // The file is still on disk, so the open fails for want of a connection, not of a file.
  EXPECT_EQ(open(u"\\f"), invalidDeviceHandle);
}

}  // namespace
