// What the Windows tests need under wine: the test program's folder, and
// directory links made and removed through Unix programs, the one way wine can.
#include "tests/support/Win32Support.h"

#include <windows.h>

namespace zm {

std::filesystem::path programFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::string(path, length)).parent_path();
}

namespace {

// Starts a Unix program, which wine can run as it runs Windows programs. Wine
// hands back no process to wait for then: the callers wait for its work.
bool startUnixProgram(const char* program, std::string commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  return CreateProcessA(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started) != FALSE;
}

// True when `path` comes to exist, or with `exists` false to be gone, within
// ten seconds.
bool existsWithin(const std::string& path, bool exists) {
  for (int waited = 0; waited < 200; ++waited) {
    if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == exists) return true;
    Sleep(50);
  }
  return false;
}

}  // namespace

bool makeDirectoryLink(const std::string& target, const std::string& link) {
  return startUnixProgram("Z:\\bin\\ln", "ln -s " + target + " " + link) &&
         existsWithin(link, true);
}

bool removeDirectoryLink(const std::string& link) {
  return startUnixProgram("Z:\\bin\\rm", "rm -f " + link) && existsWithin(link, false);
}

}  // namespace zm
