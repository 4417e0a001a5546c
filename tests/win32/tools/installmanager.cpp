// Stands in for the download program in the Windows tests. It appends its
// command line to the file that ZMTEST_INSTALLER_LOG names, then changes the
// working library as the file that ZMTEST_INSTALLER_STEPS names says, one
// step a line:
//   mkdir DIRECTORY    copy FROM TO    delete FILE    exit STATUS
// Paths hold no blanks; relative ones start from the current directory. An
// unknown or failing step ends it with status 1; "exit" ends it at once with
// STATUS (decimal, or hexadecimal after "0x"), an NTSTATUS code as a crash
// leaves it.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool perform(const std::string& line) {
  std::istringstream words(line);
  std::string verb, first, second;
  words >> verb >> first >> second;
  if (verb == "mkdir") return CreateDirectoryA(first.c_str(), nullptr) != FALSE;
  if (verb == "copy") return CopyFileA(first.c_str(), second.c_str(), FALSE) != FALSE;
  if (verb == "delete") return DeleteFileA(first.c_str()) != FALSE;
  if (verb == "exit") ExitProcess(static_cast<UINT>(std::strtoul(first.c_str(), nullptr, 0)));
  return verb.empty();
}

}  // namespace

int main() {
  if (const char* log = std::getenv("ZMTEST_INSTALLER_LOG")) {
    std::ofstream(log, std::ios::app | std::ios::binary) << GetCommandLineA() << "\n";
  }
  const char* steps = std::getenv("ZMTEST_INSTALLER_STEPS");
  if (steps == nullptr) return 0;
  std::ifstream in(steps);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!perform(line)) return 1;
  }
  return 0;
}
