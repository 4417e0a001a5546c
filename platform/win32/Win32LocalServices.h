// The Win32 desktop services made with calls of the caller's choosing, for
// the tests that reach what wine cannot be made into: other process starts
// (wine never asks for elevation), other calls that tell what an entry is
// (wine shows no reparse point), and the listing's entry narrowed in a code
// page of the caller's (wine's cannot be made UTF-8, or two bytes a character).
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>
#include <shellapi.h>

#include <memory>

#include "platform/LocalServices.h"

namespace zm {

// The two calls that start a process. Wine never asks for elevation, so the
// way a program that Windows starts only elevated is run again through the
// shell can only be reached through others.
struct ProcessStarters {
  decltype(&CreateProcessA) createProcess = &CreateProcessA;
  decltype(&ShellExecuteExW) shellExecute = &ShellExecuteExW;
};

// The calls that tell what an entry is and take one away. Under wine a Unix
// symbolic link to a file shows as that file, never as a reparse point, and
// no scanner holds a file it is asked to delete, so the handling of
// junctions, links and refused deletions can only be reached through others.
struct FileCalls {
  decltype(&GetFileAttributesA) attributes = &GetFileAttributesA;
  decltype(&FindFirstFileW) findFirst = &FindFirstFileW;
  decltype(&FindNextFileW) findNext = &FindNextFileW;
  decltype(&DeleteFileA) deleteFile = &DeleteFileA;
  decltype(&RemoveDirectoryA) removeDirectory = &RemoveDirectoryA;
};

// The wait for a handle or a message and the clock that times it. The tests
// give a clock that their wait moves, so that the ten seconds a device has
// to answer pass in no time.
struct WaitCalls {
  decltype(&MsgWaitForMultipleObjectsEx) wait = &MsgWaitForMultipleObjectsEx;
  std::uint64_t (*clock)() = &monotonicMilliseconds;
};

// Services of their own, starting processes through `starters`, asking
// about and removing entries through `files` and waiting through `waits`;
// the program uses the platform's, which use Windows' own calls.
std::unique_ptr<LocalServices> makeWin32LocalServices(const ProcessStarters& starters,
                                                      const FileCalls& files = FileCalls{},
                                                      const WaitCalls& waits = WaitCalls{});

// The listing entry of the services for `found`, its name narrowed in the
// code page `codePage`; the services' own narrow in the ANSI code page.
void copyFoundEntry(const WIN32_FIND_DATAW& found, unsigned codePage, LocalFindData& entry);

}  // namespace zm
