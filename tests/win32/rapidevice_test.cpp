// The remote API binding, against the tests' own rapi.dll on a folder: each
// call reaches the library by its ordinal with its arguments intact, and the
// records come back as the program reads them.
#include "platform/win32/RapiDevice.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/LibrarySearch.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win32Support.h"
#include "transfer/sending.h"

using namespace zm;

namespace {

// The tests' own libraries lie beside this program.
std::string testLibrary(const char* name) { return (programFolder() / name).string(); }

struct Entry {
  std::u16string name;
  bool directory;
  bool operator==(const Entry& other) const {
    return name == other.name && directory == other.directory;
  }
};

class RapiDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", device.path().string().c_str());
  }
  void TearDown() override { SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", nullptr); }

  void connect() {
    DeviceInitRecord record = connectionRecord();
    ASSERT_EQ(rapi.deviceConnect(&record), 0);
    ASSERT_EQ(record.result, 0);
    ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(record.event), 0), WAIT_OBJECT_0);
  }

  std::vector<Entry> list(const char16_t* pattern) {
    std::uint32_t count = 0;
    DeviceFindRecord* records = nullptr;
    EXPECT_TRUE(rapi.deviceFindAllFiles(pattern, deviceListingFlags, &count, &records));
    std::vector<Entry> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
      entries.push_back({records[i].name, (records[i].attributes & deviceAttributeDirectory) != 0});
    }
    EXPECT_TRUE(rapi.deviceFreeListing(records));
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
  }

  InTempDir device;
  RapiDevice rapi{testLibrary("rapi.dll")};
};

TEST_F(RapiDeviceTest, WritesAFileAndReadsItBack) {
  connect();
  EXPECT_TRUE(rapi.deviceCreateDirectory(u"\\A", nullptr));
  const DeviceHandle out =
      rapi.deviceOpenFile(u"\\A\\f.conf", deviceGenericWrite, deviceShareRead, nullptr,
                          deviceCreateAlways, deviceAttributeNormal, invalidDeviceHandle);
  ASSERT_NE(out, invalidDeviceHandle);
  std::uint32_t written = 0;
  EXPECT_TRUE(rapi.deviceWriteFile(out, "hello", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  EXPECT_TRUE(rapi.deviceCloseFile(out));
  EXPECT_EQ(readFile(device.path() / "A" / "f.conf"), "hello");

  const DeviceHandle in =
      rapi.deviceOpenFile(u"\\A\\f.conf", deviceGenericRead, deviceShareRead, nullptr,
                          deviceOpenExisting, deviceAttributeNormal, invalidDeviceHandle);
  ASSERT_NE(in, invalidDeviceHandle);
  char buffer[16] = {};
  std::uint32_t got = 0;
  EXPECT_TRUE(rapi.deviceReadFile(in, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "hello");
  EXPECT_TRUE(rapi.deviceCloseFile(in));
}

TEST_F(RapiDeviceTest, CreateAlwaysReplacesAndOpenExistingNeedsTheFile) {
  writeFile(device.path() / "old.txt", "a longer old content");
  connect();
  const DeviceHandle out =
      rapi.deviceOpenFile(u"\\old.txt", deviceGenericWrite, deviceShareRead, nullptr,
                          deviceCreateAlways, deviceAttributeNormal, invalidDeviceHandle);
  ASSERT_NE(out, invalidDeviceHandle);
  std::uint32_t written = 0;
  EXPECT_TRUE(rapi.deviceWriteFile(out, "new", 3, &written, nullptr));
  rapi.deviceCloseFile(out);
  EXPECT_EQ(readFile(device.path() / "old.txt"), "new");

  EXPECT_EQ(rapi.deviceOpenFile(u"\\missing.txt", deviceGenericRead, deviceShareRead, nullptr,
                                deviceOpenExisting, deviceAttributeNormal, invalidDeviceHandle),
            invalidDeviceHandle);
}

// A read or write the library refuses is a failure: a read that fails is
// never the end of the file, a write that fails never a whole one.
TEST_F(RapiDeviceTest, CallsTheLibraryRefusesAreFailures) {
  writeFile(device.path() / "f.txt", "content");
  connect();
  const DeviceHandle writeOnly =
      rapi.deviceOpenFile(u"\\f.txt", deviceGenericWrite, deviceShareRead, nullptr,
                          deviceOpenExisting, deviceAttributeNormal, invalidDeviceHandle);
  ASSERT_NE(writeOnly, invalidDeviceHandle);
  char buffer[16];
  std::uint32_t got = 99;
  EXPECT_FALSE(rapi.deviceReadFile(writeOnly, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 0u);
  rapi.deviceCloseFile(writeOnly);

  const DeviceHandle readOnly =
      rapi.deviceOpenFile(u"\\f.txt", deviceGenericRead, deviceShareRead, nullptr,
                          deviceOpenExisting, deviceAttributeNormal, invalidDeviceHandle);
  ASSERT_NE(readOnly, invalidDeviceHandle);
  std::uint32_t put = 99;
  EXPECT_FALSE(rapi.deviceWriteFile(readOnly, "new", 3, &put, nullptr));
  EXPECT_EQ(put, 0u);
  rapi.deviceCloseFile(readOnly);
  EXPECT_EQ(readFile(device.path() / "f.txt"), "content");

  EXPECT_FALSE(rapi.deviceDeleteFile(u"\\missing.txt"));
  EXPECT_FALSE(rapi.deviceRemoveDirectory(u"\\missing"));
}

TEST_F(RapiDeviceTest, ListsOnlyTheDirectorysOwnEntriesWithTheirKind) {
  writeFile(device.path() / "A" / "x.conf", "x");
  writeFile(device.path() / "A" / "sub" / "deeper.txt", "d");
  connect();
  EXPECT_EQ(list(u"\\A\\*"), (std::vector<Entry>{{u"sub", true}, {u"x.conf", false}}));
  EXPECT_EQ(list(u"\\*"), (std::vector<Entry>{{u"A", true}}));
}

TEST_F(RapiDeviceTest, AnEmptyDirectoryListsNoEntry) {
  std::filesystem::create_directories(device.path() / "empty");
  connect();
  EXPECT_TRUE(list(u"\\empty\\*").empty());
}

TEST_F(RapiDeviceTest, AMissingDirectoryCannotBeListed) {
  connect();
  std::uint32_t count = 0;
  DeviceFindRecord* records = nullptr;
  EXPECT_FALSE(rapi.deviceFindAllFiles(u"\\nowhere\\*", deviceListingFlags, &count, &records));
}

TEST_F(RapiDeviceTest, DeletesFilesAndRemovesDirectories) {
  writeFile(device.path() / "A" / "x.conf", "x");
  connect();
  EXPECT_FALSE(rapi.deviceRemoveDirectory(u"\\A"));  // not empty yet
  EXPECT_TRUE(rapi.deviceDeleteFile(u"\\A\\x.conf"));
  EXPECT_TRUE(rapi.deviceRemoveDirectory(u"\\A"));
  EXPECT_FALSE(std::filesystem::exists(device.path() / "A"));
  EXPECT_GE(rapi.deviceDisconnect(), 0);
}

// A file goes up in one open, a write for each 10000 bytes begun and the
// write of nothing that ends it, and one close: nothing else reaches the
// device for it.
TEST_F(RapiDeviceTest, AFileGoesUpInTheFewestCalls) {
  writeFile(device.path() / "desk" / "empty.dat", "");
  writeFile(device.path() / "desk" / "whole.dat", std::string(10000, 'w'));
  writeFile(device.path() / "desk" / "long.dat", std::string(25000, 'l'));
  SetEnvironmentVariableA("ZMTEST_RAPI_CALLS", "calls.txt");
  connect();
  DeviceAccess& previous = deviceAccess();
  useDeviceAccess(rapi);
  sendFileToDevice(u"desk\\empty.dat", u"\\empty.dat");
  sendFileToDevice(u"desk\\whole.dat", u"\\whole.dat");
  sendFileToDevice(u"desk\\long.dat", u"\\long.dat");
  useDeviceAccess(previous);
  EXPECT_GE(rapi.deviceDisconnect(), 0);
  SetEnvironmentVariableA("ZMTEST_RAPI_CALLS", nullptr);
  EXPECT_EQ(readFile(device.path() / "calls.txt"),
            "open 3 read 0 write 7 close 3 list 0 free 0 delete 0 rmdir 0 mkdir 0\n");
  EXPECT_EQ(readFile(device.path() / "long.dat"), std::string(25000, 'l'));
}

TEST_F(RapiDeviceTest, AConnectionThatCannotStartFails) {
  SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", nullptr);
  DeviceInitRecord record = connectionRecord();
  EXPECT_LT(rapi.deviceConnect(&record), 0);
}

TEST_F(RapiDeviceTest, AFailedAttemptIsToldInTheRecord) {
  SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", (device.path() / "absent").string().c_str());
  DeviceInitRecord record = connectionRecord();
  ASSERT_EQ(rapi.deviceConnect(&record), 0);
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(record.event), 0), WAIT_OBJECT_0);
  EXPECT_LT(record.result, 0);
}

// Without the library or one of its calls there is no device: the connection
// fails and so does every other call, without touching the library.
class UnboundRapiTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UnboundRapiTest, FailsEveryCall) {
  InTempDir device;
  writeFile(device.path() / "x.conf", "x");
  SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", device.path().string().c_str());
  RapiDevice rapi(testLibrary(GetParam()));
  DeviceInitRecord record = connectionRecord();
  EXPECT_LT(rapi.deviceConnect(&record), 0);
  EXPECT_EQ(rapi.deviceOpenFile(u"\\x.conf", deviceGenericRead, deviceShareRead, nullptr,
                                deviceOpenExisting, deviceAttributeNormal, invalidDeviceHandle),
            invalidDeviceHandle);
  std::uint32_t count = 0;
  DeviceFindRecord* records = nullptr;
  EXPECT_FALSE(rapi.deviceFindAllFiles(u"\\*", deviceListingFlags, &count, &records));
  EXPECT_FALSE(rapi.deviceDeleteFile(u"\\x.conf"));
  EXPECT_FALSE(rapi.deviceCreateDirectory(u"\\new", nullptr));
  EXPECT_LT(rapi.deviceDisconnect(), 0);
  EXPECT_TRUE(std::filesystem::exists(device.path() / "x.conf"));
  EXPECT_FALSE(std::filesystem::exists(device.path() / "new"));
  SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", nullptr);
}

INSTANTIATE_TEST_SUITE_P(MissingLibraryOrCall, UnboundRapiTest,
                         ::testing::Values("absent-rapi.dll", "rapi-nowrite.dll"));

// The libraries' own record of each time they are loaded and unloaded.
class LoadRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", device.path().string().c_str());
    SetEnvironmentVariableA("ZMTEST_RAPI_LOADS", loads.string().c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", nullptr);
    SetEnvironmentVariableA("ZMTEST_RAPI_LOADS", nullptr);
  }

  InTempDir device;
  InTempDir records;
  const std::filesystem::path loads = records.path() / "loads.txt";
};

// A rapi.dll beside the program and in the current directory, none in the
// system directory of this wine prefix: there is no library to connect with.
TEST_F(LoadRecordTest, OnlyTheSystemDirectorysLibraryIsTaken) {
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, MAX_PATH);
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(system) / "rapi.dll"))
      << "the unit tests' wine prefix holds a rapi.dll in " << system;
  std::filesystem::current_path(programFolder());
  ASSERT_TRUE(std::filesystem::exists("rapi.dll"));

  RapiDevice rapi;
  DeviceInitRecord record = connectionRecord();
  EXPECT_LT(rapi.deviceConnect(&record), 0);
  EXPECT_FALSE(rapi.deviceCreateDirectory(u"\\new", nullptr));
  EXPECT_FALSE(std::filesystem::exists(device.path() / "new"));
  EXPECT_FALSE(std::filesystem::exists(loads)) << readFile(loads);
}

// The library's own imports are looked for beside it and in the system
// directory, never in the current directory, which holds what they need
// here: the variant that imports folderprobe.dll loads only where that lies
// beside it.
TEST_F(LoadRecordTest, ItsImportsAreNeverTakenFromTheCurrentDirectory) {
  const std::filesystem::path alone = device.path() / "alone";
  const std::filesystem::path paired = device.path() / "paired";
  for (const std::filesystem::path& folder : {alone, paired}) {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(testLibrary("rapi-dependent.dll"), folder / "rapi.dll");
  }
  std::filesystem::copy_file(testLibrary("folderprobe.dll"), paired / "folderprobe.dll");
  std::filesystem::current_path(programFolder());
  ASSERT_TRUE(std::filesystem::exists("folderprobe.dll"));

  DeviceInitRecord record = connectionRecord();
  RapiDevice withoutItsImport((alone / "rapi.dll").string());
  EXPECT_LT(withoutItsImport.deviceConnect(&record), 0);
  EXPECT_FALSE(std::filesystem::exists(loads)) << readFile(loads);
  RapiDevice withItsImport((paired / "rapi.dll").string());
  EXPECT_EQ(withItsImport.deviceConnect(&record), 0);
  EXPECT_TRUE(std::filesystem::exists(loads));
}

// Where the system has no SetDefaultDllDirectories, a library loaded by its
// full path has its imports looked for in its own folder first, before the
// program's folder, which holds another copy of the one it imports here.
TEST_F(LoadRecordTest, WithoutDefaultDirectoriesItsImportsComeFromItsFolderFirst) {
  ASSERT_EQ(GetModuleHandleA("folderprobe.dll"), nullptr);
  const std::filesystem::path paired = device.path() / "paired";
  std::filesystem::create_directories(paired);
  std::filesystem::copy_file(testLibrary("rapi-dependent.dll"), paired / "rapi.dll");
  std::filesystem::copy_file(testLibrary("folderprobe.dll"), paired / "folderprobe.dll");
  ASSERT_TRUE(std::filesystem::exists(testLibrary("folderprobe.dll")));

  const DWORD flags = systemLibraryLoadFlags(nullptr);
  EXPECT_EQ(flags & ~DWORD(LOAD_WITH_ALTERED_SEARCH_PATH), 0u) << "flags such a system refuses";
  const HMODULE library = LoadLibraryExA((paired / "rapi.dll").string().c_str(), nullptr, flags);
  ASSERT_NE(library, nullptr);
  const HMODULE imported = GetModuleHandleA("folderprobe.dll");
  ASSERT_NE(imported, nullptr);
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(imported, path, MAX_PATH);
  EXPECT_TRUE(std::filesystem::equivalent(std::string(path, length), paired / "folderprobe.dll"))
      << path;
  FreeLibrary(library);
}

// A connection still open at exit must not lose its library beneath it.
TEST_F(LoadRecordTest, TheLibraryStaysLoadedAfterItsDevice) {
  const std::string library = testLibrary("rapi.dll");
  {
    RapiDevice rapi(library);
    DeviceInitRecord record = connectionRecord();
    ASSERT_EQ(rapi.deviceConnect(&record), 0);
    ASSERT_EQ(record.result, 0);
  }
  EXPECT_NE(GetModuleHandleA(library.c_str()), nullptr);
  // What it loads by bare name comes from the program's folder: nothing here
  // narrowed the search.
  EXPECT_EQ(readFile(loads),
            "loaded " + library + "\nprobe " + testLibrary("folderprobe.dll") + "\n");
}

}  // namespace
