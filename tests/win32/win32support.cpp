#include "win32support.h"

#include <windows.h>

#include <fstream>
#include <sstream>

namespace zm {

TempFolder::TempFolder() {
  static unsigned made = 0;
  const std::string name =
      "zmwin32-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
  folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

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

void writeText(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace zm
