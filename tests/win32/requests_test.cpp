// What the Win32 layer hands to Windows, field by field, and the
// configurations of Windows it branches on that wine cannot be put in: an
// ANSI code page of UTF-8 or of two bytes a character, and a system without
// SetDefaultDllDirectories.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32/CodePage.h"
#include "platform/win32/LibrarySearch.h"
#include "platform/win32/Win32LocalServices.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win32Support.h"

namespace zm {

namespace {

namespace fs = std::filesystem;

// What the last process start asked CreateProcessA for.
struct ProcessRequest {
  bool made = false;
  std::string application, commandLine;
  const char* commandLineAt = nullptr;
  const void* processSecurity = nullptr;
  const void* threadSecurity = nullptr;
  BOOL inherit = FALSE;
  DWORD creationFlags = 0;
  const void* environment = nullptr;
  const char* directory = nullptr;
  STARTUPINFOA startup{};
  bool information = false;
};
ProcessRequest lastStart;

BOOL WINAPI recordingStart(LPCSTR application, LPSTR commandLine,
                           LPSECURITY_ATTRIBUTES processSecurity,
                           LPSECURITY_ATTRIBUTES threadSecurity, BOOL inherit, DWORD flags,
                           LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                           LPPROCESS_INFORMATION information) {
  lastStart.made = true;
  lastStart.application = application == nullptr ? "(none)" : application;
  lastStart.commandLine = commandLine == nullptr ? "(none)" : commandLine;
  lastStart.commandLineAt = commandLine;
  lastStart.processSecurity = processSecurity;
  lastStart.threadSecurity = threadSecurity;
  lastStart.inherit = inherit;
  lastStart.creationFlags = flags;
  lastStart.environment = environment;
  lastStart.directory = directory;
  if (startup != nullptr) std::memcpy(&lastStart.startup, startup, sizeof lastStart.startup);
  lastStart.information = information != nullptr;
  return CreateProcessA(application, commandLine, processSecurity, threadSecurity, inherit, flags,
                        environment, directory, startup, information);
}

// The download program starts as the user would start it: in the tool's
// current directory and environment, shown as it shows itself, inheriting
// no handle of the tool's, its command line a copy it may write into.
TEST(ProcessStart, AsksWindowsForAnOrdinaryStartAndNothingMore) {
  InTempDir folder;
  fs::copy_file(programFolder() / "InstallManager.exe", "InstallManager.exe");
  const std::unique_ptr<LocalServices> services =
      makeWin32LocalServices(ProcessStarters{&recordingStart, &ShellExecuteExW});
  static const char commandLine[] = "Install Manager.exe";
  StartedProcess started{invalidLocalHandle, invalidLocalHandle};
  ASSERT_EQ(services->startProcess("InstallManager.exe", commandLine, started),
            ProcessStart::started);
  EXPECT_EQ(services->waitForProcess(started.process), ProcessEnd::exited);
  services->closeHandle(started.process);
  services->closeHandle(started.thread);

  ASSERT_TRUE(lastStart.made);
  EXPECT_EQ(lastStart.application, "InstallManager.exe");
  EXPECT_EQ(lastStart.commandLine, commandLine);
  EXPECT_NE(lastStart.commandLineAt, commandLine);
  EXPECT_EQ(lastStart.processSecurity, nullptr);
  EXPECT_EQ(lastStart.threadSecurity, nullptr);
  EXPECT_EQ(lastStart.inherit, FALSE);
  EXPECT_EQ(lastStart.creationFlags, 0u);
  EXPECT_EQ(lastStart.environment, nullptr);
  EXPECT_EQ(lastStart.directory, nullptr);
  EXPECT_TRUE(lastStart.information);
  // Its size filled in, and not a field else: no STARTF_USESHOWWINDOW with
  // a hidden window, no handles of the tool's for its standard streams.
  EXPECT_EQ(lastStart.startup.cb, sizeof(STARTUPINFOA));
  STARTUPINFOA rest = lastStart.startup;
  rest.cb = 0;
  const STARTUPINFOA none{};
  EXPECT_EQ(std::memcmp(&rest, &none, sizeof rest), 0);
  EXPECT_EQ(lastStart.startup.dwFlags, 0u);
}

struct Conversion {
  const char* name;
  unsigned codePage;
  std::u16string wide;
  std::string narrow;
  bool faithful;
};

void PrintTo(const Conversion& conversion, std::ostream* out) { *out << conversion.name; }

// WideCharToMultiByte as Windows answers for UTF-8, which takes no flag but
// WC_ERR_INVALID_CHARS and no default character (wine takes them).
int WINAPI asWindowsNarrows(UINT codePage, DWORD flags, LPCWCH wide, int units, LPSTR narrow,
                            int bytes, LPCCH defaultChar, LPBOOL usedDefault) {
  if (codePage == CP_UTF8 && (flags & ~DWORD(WC_ERR_INVALID_CHARS)) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefault != nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WideCharToMultiByte(codePage, flags, wide, units, narrow, bytes, defaultChar, usedDefault);
}

class ConversionIn : public ::testing::TestWithParam<Conversion> {};

// Where the ANSI code page is UTF-8, every name converts, best fit or not;
// in a code page of two bytes a character, a lead byte takes its trail byte.
TEST_P(ConversionIn, AnotherCodePage) {
  std::string narrow = "stale";
  EXPECT_EQ(toCodePageOf(GetParam().codePage, GetParam().wide, narrow, &asWindowsNarrows),
            GetParam().faithful);
  EXPECT_EQ(narrow, GetParam().narrow);
  if (!GetParam().faithful) return;
  std::u16string wide = u"stale";
  EXPECT_TRUE(fromCodePageOf(GetParam().codePage, GetParam().narrow, wide));
  EXPECT_EQ(wide, GetParam().wide);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, ConversionIn,
    ::testing::Values(
        Conversion{"Utf8Ascii", CP_UTF8, u"a.conf", "a.conf", true},
        Conversion{"Utf8Latin", CP_UTF8, u"caf\u00e9.conf", "caf\xc3\xa9.conf", true},
        Conversion{"Utf8Cyrillic", CP_UTF8, u"\u0416\u0443\u043a", "\xd0\x96\xd1\x83\xd0\xba",
                   true},
        Conversion{"Utf8Ideographs", CP_UTF8, u"\u65e5\u8a8c", "\xe6\x97\xa5\xe8\xaa\x8c", true},
        Conversion{"Utf8BeyondTheFirstPlane", CP_UTF8, u"\U0001F600", "\xf0\x9f\x98\x80", true},
        Conversion{"Japanese", 932, u"\u65e5\u8a8c.dat", "\x93\xfa\x8e\x8f.dat", true},
        Conversion{"JapaneseOutside", 932, u"\u0416\u00e9", "\x84\x47?", false}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

// A lead byte takes the trail byte after it; one at the end, which is no
// character, becomes "?" alone.
TEST(ConversionFrom, ATwoByteCodePageKeepsItsPairsTogether) {
  struct {
    std::string narrow;
    std::u16string wide;
  } const cases[] = {{"\x93\xfa\x93", u"\u65e5?"}, {"a\x93", u"a?"}};
  for (const auto& c : cases) {
    std::u16string wide;
    EXPECT_FALSE(fromCodePageOf(932, c.narrow, wide)) << c.narrow;
    EXPECT_EQ(wide, c.wide) << c.narrow;
  }
  std::u16string wide;
  EXPECT_FALSE(fromCodePageOf(CP_UTF8, "\xc3(", wide));
  EXPECT_EQ(wide, u"?(");
}

// The box's texts reach the toolkit, which reads UTF-8, from the code page
// their names were narrowed in: a letter the code page holds reads as
// itself, one it could not hold stays the "?" it was narrowed to.
TEST(ToolkitText, TextOfTheCodePageReachesTheToolkitAsUtf8) {
  struct {
    unsigned codePage;
    std::string narrow;
    std::string utf8;
  } const cases[] = {
      {1252, "C\xe1rd Copy", "C\xc3\xa1rd Copy"},
      {1252, "ger\xe4tekarte.conf", "ger\xc3\xa4tekarte.conf"},
      {1252, "??.dat", "??.dat"},
      {1251, "\xca\xe0\xf0\xf2\xe0", "\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0"},
      {932, "\x93\xfa\x8e\x8f", "\xe6\x97\xa5\xe8\xaa\x8c"},
      {932, "a\x93", "a?"},
      {CP_UTF8, "caf\xc3\xa9", "caf\xc3\xa9"},
      {1252, "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toolkitTextOf(c.codePage, c.narrow), c.utf8) << c.codePage << " " << c.narrow;
}

// A listed name whose narrow form fills the entry's buffer, terminator and
// all, is "?": in two bytes a character, 130 of them are 260 bytes.
TEST(ListingEntry, ANarrowNameAtTheLimitOfItsBufferIsRefusedOneBelowKept) {
  struct {
    std::u16string name;
    std::string narrow;
  } const cases[] = {
      {std::u16string(129, u'\u65e5') + u"a",
       [] {
         std::string bytes;
         for (int i = 0; i < 129; ++i) bytes += "\x93\xfa";
         return bytes + "a";
       }()},
      {std::u16string(130, u'\u65e5'), "?"},
      {std::u16string(localNameCapacity - 1, u'n'), std::string(localNameCapacity - 1, 'n')}};
  for (const auto& c : cases) {
    WIN32_FIND_DATAW found{};
    found.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    ASSERT_LT(c.name.size(), sizeof found.cFileName / sizeof found.cFileName[0]);
    std::memcpy(found.cFileName, c.name.c_str(), (c.name.size() + 1) * sizeof(char16_t));
    struct {
      LocalFindData entry;
      char after[8];
    } guarded;
    std::memset(&guarded, 'x', sizeof guarded);
    copyFoundEntry(found, 932, guarded.entry);
    EXPECT_EQ(std::string(guarded.entry.name), c.narrow) << c.name.size();
    EXPECT_FALSE(guarded.entry.isDirectory);
    EXPECT_EQ(std::string(guarded.after, sizeof guarded.after), std::string(8, 'x'));
  }
}

// What the search is set to, by each of the two calls.
struct SearchRequests {
  bool defaultsSet = false;
  DWORD defaultFlags = 0;
  BOOL defaultAnswer = TRUE;
  bool directorySet = false;
  const char* directory = nullptr;
};
SearchRequests searchSet;

BOOL WINAPI recordDefaults(DWORD flags) {
  searchSet.defaultsSet = true;
  searchSet.defaultFlags = flags;
  return searchSet.defaultAnswer;
}

BOOL WINAPI recordDirectory(LPCSTR directory) {
  searchSet.directorySet = true;
  searchSet.directory = directory;
  return TRUE;
}

struct SearchCase {
  const char* name;
  bool hasDefaults;
  BOOL defaultAnswer;
  bool directorySet;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class LibrarySearchOn : public ::testing::TestWithParam<SearchCase> {};

// The system directory alone where the system can be told so; else the
// current directory leaves the search through an empty directory, where
// none would put it back.
TEST_P(LibrarySearchOn, ASystem) {
  searchSet = SearchRequests();
  searchSet.defaultAnswer = GetParam().defaultAnswer;
  restrictLibrarySearch(
      LibrarySearchCalls{GetParam().hasDefaults ? &recordDefaults : nullptr, &recordDirectory});
  EXPECT_EQ(searchSet.defaultsSet, GetParam().hasDefaults);
  if (GetParam().hasDefaults) {
    EXPECT_EQ(searchSet.defaultFlags, DWORD(LOAD_LIBRARY_SEARCH_SYSTEM32));
  }
  ASSERT_EQ(searchSet.directorySet, GetParam().directorySet);
  if (GetParam().directorySet) {
    ASSERT_NE(searchSet.directory, nullptr);
    EXPECT_STREQ(searchSet.directory, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Systems, LibrarySearchOn,
    ::testing::Values(SearchCase{"WithDefaultDirectories", true, TRUE, false},
                      SearchCase{"WhereTheyFail", true, FALSE, true},
                      SearchCase{"WithoutDefaultDirectories", false, TRUE, true}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace zm
