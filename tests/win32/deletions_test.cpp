// The working library's deletions on the Win32 services, where Windows
// answers otherwise than wine: a junction is a directory that DeleteFileA
// refuses and RemoveDirectoryA takes away whatever its target holds, a
// symbolic link to a file is a reparse point that RemoveDirectoryA refuses,
// and a scanner that holds a file refuses its deletion for a while. The
// calls that tell and delete an entry answer as Windows does here, over the
// real files, and record each deletion asked for.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Win32LocalServices.h"
#include "tests/support/MarkedSearch.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win32Support.h"
#include "transfer/cleanup.h"

namespace zm {

namespace {

namespace fs = std::filesystem;

// What the calls are to answer, and what they were asked.
struct Answers {
  // The last name of the one symbolic link to a file.
  std::string fileLink;
  // The last name of an entry whose deletion is refused with `refusal`,
  // `refusals` times, before it goes.
  std::string refused;
  DWORD refusal = 0;
  int refusals = 0;
  std::vector<std::string> asked;
};
Answers answers;

std::string lastName(LPCSTR path) {
  const std::string whole(path);
  const std::size_t slash = whole.find_last_of("\\/");
  return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

DWORD WINAPI windowsAttributes(LPCSTR path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && lastName(path) == answers.fileLink)
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes;
}

void markFileLink(WIN32_FIND_DATAW& found) {
  std::string name;
  for (const WCHAR* c = found.cFileName; *c != 0; ++c) name += static_cast<char>(*c);
  if (name == answers.fileLink) found.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
}

bool refusedNow(LPCSTR path) {
  if (lastName(path) != answers.refused || answers.refusals == 0) return false;
  --answers.refusals;
  SetLastError(answers.refusal);
  return true;
}

BOOL WINAPI windowsDeleteFile(LPCSTR path) {
  answers.asked.push_back(std::string("delete ") + path);
  if (refusedNow(path)) return FALSE;
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return DeleteFileA(path);
}

BOOL WINAPI windowsRemoveDirectory(LPCSTR path) {
  answers.asked.push_back(std::string("rmdir ") + path);
  if (refusedNow(path)) return FALSE;
  const DWORD attributes = windowsAttributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    std::string unixPath(path);
    for (char& c : unixPath)
      if (c == '\\') c = '/';
    if (removeDirectoryLink(unixPath)) return TRUE;
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return RemoveDirectoryA(path);
}

class Win32Deletions : public ::testing::Test {
 protected:
  void SetUp() override {
    answers = Answers();
    writeFile("outside/keep.dat", "kept");
    writeFile("modules/plain/a.dat", "a");
    useLocalServices(*services);
  }
  void TearDown() override { useLocalServices(platformLocalServices()); }

  // Deletes the tree `modules` as the cleanup does; false where it stopped.
  bool deleteModules() {
    const RefuseTooLong refuse = [](const char* directory, const char* name) {
      ADD_FAILURE() << "refused as too long: " << directory << " " << name;
    };
    return deleteLocalTree("modules", refuse, cleanup);
  }

  // The deletions asked for that name `path` or a path below it.
  std::vector<std::string> askedOf(const std::string& path) const {
    std::vector<std::string> found;
    for (const std::string& call : answers.asked)
      if (call.find(" " + path) != std::string::npos) found.push_back(call);
    return found;
  }

  InTempDir folder;
  std::unique_ptr<LocalServices> services = makeWin32LocalServices(
      ProcessStarters{},
      FileCalls{&windowsAttributes, &markedFindFirst<markFileLink>, &markedFindNext<markFileLink>,
                &windowsDeleteFile, &windowsRemoveDirectory});
  Cleanup cleanup;
};

struct LinkCase {
  const char* name;
  const char* link;
  // A junction is a real Unix link to "outside", which wine shows as one; a
  // symbolic link to a file, which wine would show as the file and delete
  // through, is a file that the calls mark as a reparse point.
  bool toAFolder;
  const char* deletion;  // the one call the link takes
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class Win32LinkDeletion : public Win32Deletions, public ::testing::WithParamInterface<LinkCase> {};

// The link goes by the one call that takes it on Windows, nothing below it
// is asked for, and what it leads to stays.
TEST_P(Win32LinkDeletion, TakesTheLinkAwayAndLeavesItsTarget) {
  const LinkCase& c = GetParam();
  const std::string unixPath = std::string("modules/plain/") + c.link;
  if (c.toAFolder) {
    ASSERT_TRUE(makeDirectoryLink("../../outside", unixPath));
  } else {
    writeFile(unixPath, "the link");
    answers.fileLink = c.link;
  }
  const std::string linkPath = std::string("modules\\plain\\") + c.link;

  EXPECT_TRUE(deleteModules()) << "stuck at " << cleanup.stuck.c_str();
  EXPECT_EQ(askedOf(linkPath), std::vector<std::string>{std::string(c.deletion) + " " + linkPath});
  EXPECT_FALSE(fs::exists(fs::symlink_status("modules")));
  EXPECT_EQ(readFile("outside/keep.dat"), "kept");
  if (c.toAFolder) removeDirectoryLink(unixPath);
}

INSTANTIATE_TEST_SUITE_P(Links, Win32LinkDeletion,
                         ::testing::Values(LinkCase{"AJunction", "junction", true, "rmdir"},
                                           LinkCase{"AFileLink", "linked.dat", false, "delete"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  const char* refused;  // the last name of the entry refused
  DWORD refusal;
  int refusals;
  bool deleted;  // whether the tree goes in the end
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Win32RefusedDeletion : public Win32Deletions,
                             public ::testing::WithParamInterface<RefusalCase> {};

// A deletion refused while another program holds the entry is asked again
// until it goes; any other refusal stops the walk at once, naming the entry.
TEST_P(Win32RefusedDeletion, IsTriedAgainOnlyWhileTheEntryIsHeld) {
  const RefusalCase& c = GetParam();
  answers.refused = c.refused;
  answers.refusal = c.refusal;
  answers.refusals = c.refusals;
  const std::string path = std::string("modules\\plain") +
                           (c.refused == std::string("plain") ? "" : std::string("\\") + c.refused);

  EXPECT_EQ(deleteModules(), c.deleted);
  const std::size_t attempts = c.deleted ? c.refusals + 1 : 1;
  std::size_t asked = 0;
  for (const std::string& call : answers.asked)
    if (call.size() > path.size() &&
        call.compare(call.size() - path.size(), path.size(), path) == 0)
      ++asked;
  EXPECT_EQ(asked, attempts);
  if (c.deleted) {
    EXPECT_FALSE(fs::exists("modules"));
  } else {
    EXPECT_EQ(std::string(cleanup.stuck.c_str()), path);
    EXPECT_TRUE(fs::exists("modules/plain"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, Win32RefusedDeletion,
    ::testing::Values(
        RefusalCase{"ASharingViolation", "a.dat", ERROR_SHARING_VIOLATION, 3, true},
        RefusalCase{"AccessDeniedWhileAScannerHoldsIt", "a.dat", ERROR_ACCESS_DENIED, 3, true},
        RefusalCase{"AFolderWhoseFileIsStillGoing", "plain", ERROR_DIR_NOT_EMPTY, 3, true},
        RefusalCase{"AWriteProtectedDisk", "a.dat", ERROR_WRITE_PROTECT, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace zm
