// Junctions and symbolic links in the working library, on the Win32
// services. Wine shows a Unix link as what it points at, never as a reparse
// point, so the calls that tell what an entry is mark chosen entries as
// reparse points here: what the services and the transfer code then do with
// them is what they do with a junction on Windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/win32/Win32LocalServices.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/MarkedSearch.h"
#include "tests/support/TestSupport.h"
#include "transfer/cleanup.h"
#include "transfer/devicelibrary.h"
#include "transfer/folders.h"
#include "transfer/handles.h"
#include "transfer/install.h"
#include "transfer/localfiles.h"
#include "transfer/sending.h"

namespace zm {

namespace {

namespace fs = std::filesystem;

// The last names that show as reparse points, in either width.
std::set<std::string>& linkNames() {
  static std::set<std::string> names;
  return names;
}

bool marked(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return linkNames().count(slash == std::string::npos ? path : path.substr(slash + 1)) != 0;
}

void mark(WIN32_FIND_DATAW& found) {
  std::string name;
  for (const WCHAR* c = found.cFileName; *c != 0; ++c) name += static_cast<char>(*c);
  if (marked(name)) found.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
}

DWORD WINAPI markedAttributes(LPCSTR path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && marked(path))
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

class Win32Links : public ::testing::Test {
 protected:
  void SetUp() override {
    linkNames().clear();
    useLocalServices(*services);
  }
  void TearDown() override {
    useLocalServices(platformLocalServices());
    linkNames().clear();
  }

  InTempDir folder;
  std::unique_ptr<LocalServices> services = makeWin32LocalServices(
      ProcessStarters{},
      FileCalls{&markedAttributes, &markedFindFirst<mark>, &markedFindNext<mark>});
};

TEST_F(Win32Links, AReparsePointIsALinkAndNoDirectory) {
  writeFile("lib/file.dat", "f");
  fs::create_directories("lib/folder");
  fs::create_directories("lib/junction");
  writeFile("lib/linked.dat", "l");
  linkNames() = {"junction", "linked.dat"};
  EXPECT_EQ(services->entryOf("lib\\file.dat"), LocalEntry::file);
  EXPECT_EQ(services->entryOf("lib\\folder"), LocalEntry::directory);
  EXPECT_EQ(services->entryOf("lib\\junction"), LocalEntry::link);
  EXPECT_EQ(services->entryOf("lib\\linked.dat"), LocalEntry::link);
  EXPECT_EQ(services->entryOf("lib\\missing"), LocalEntry::none);
  EXPECT_TRUE(passesThroughLink("lib\\junction\\deeper\\x.dat"));
  EXPECT_FALSE(passesThroughLink("lib\\folder\\x.dat"));

  std::set<std::string> seen;
  LocalSearch search;
  ASSERT_TRUE(search.start("lib\\*"));
  for (const LocalFindData& entry : search)
    seen.insert(std::string(entry.name) + (entry.isDirectory ? "/" : "") +
                (entry.isLink ? "@" : ""));
  EXPECT_EQ(seen, (std::set<std::string>{"./", "../", "file.dat", "folder/", "junction@",
                                         "linked.dat@"}));
}

// The cleanup of a mods.d that is a junction takes the junction away, and
// never a file of the folder it leads to: here, where the folder behind it is
// a real one, the removal of the junction itself is refused, and its file stays.
TEST_F(Win32Links, TheCleanupNeverDeletesThroughAJunction) {
  writeFile("mods.d/mine.conf", "DataPath=./modules/mine/\n");
  writeFile("modules/plain/junction/mine.dat", "mine");
  linkNames() = {"mods.d", "junction"};
  const RefuseTooLong refuse = [](const char*, const char*) { FAIL() << "nothing is too long"; };
  Cleanup cleanup;
  EXPECT_FALSE(deleteLocalTree("mods.d", refuse, cleanup));
  EXPECT_EQ(readFile("mods.d/mine.conf"), "DataPath=./modules/mine/\n");
  Cleanup second;
  EXPECT_FALSE(deleteLocalTree("modules", refuse, second));
  EXPECT_EQ(readFile("modules/plain/junction/mine.dat"), "mine");
}

struct ModuleLinkCase {
  const char* name;
  const char* linked;
};

void PrintTo(const ModuleLinkCase& c, std::ostream* out) { *out << c.name; }

class Win32ModuleLink : public Win32Links, public ::testing::WithParamInterface<ModuleLinkCase> {};

// A module with a junction or a link among its files, as its data folder or
// on the way to it, or as its configuration file gets its box before
// anything of it is sent: this run has no device to send to.
TEST_P(Win32ModuleLink, GetsTheModulesBox) {
  writeFile("mods.d/a.conf", "[a]\nDataPath=./modules/plain/a/\n");
  writeFile("modules/plain/a/a.dat", "a");
  writeFile("modules/plain/a/z.dat", "z");
  linkNames() = {GetParam().linked};
  DeviceLibraries libraries;
  const DeviceFolders inUse;
  EXPECT_EXIT(sendModule(libraries, "a.conf", inUse), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::cannotReadModule));
}

INSTANTIATE_TEST_SUITE_P(Links, Win32ModuleLink,
                         ::testing::Values(ModuleLinkCase{"AFile", "z.dat"},
                                           ModuleLinkCase{"TheDataFolder", "a"},
                                           ModuleLinkCase{"AFolderOnTheWay", "plain"},
                                           ModuleLinkCase{"TheConfiguration", "a.conf"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Either folder of the working library as a junction is someone else's
// library, refused before anything is connected: this run has no device.
TEST_F(Win32Links, AJunctionForEitherFolderIsSomeoneElsesLibrary) {
  writeFile("InstallManager.exe", "MZ");
  for (const char* name : {"mods.d", "modules"}) {
    fs::create_directories(name);
    linkNames() = {name};
    DeviceLibraries libraries;
    EXPECT_EXIT(install(libraries), ::testing::ExitedWithCode(errorExitStatus),
                boxOnStderr(boxes::foreignLibrary));
    fs::remove(name);
  }
}

}  // namespace

}  // namespace zm
