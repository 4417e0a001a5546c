// Stands in for the download program in the Windows tests. It appends its
// command line to InstallManager.log, then changes the working library as
// InstallManager.txt in the current directory says, one step a line:
//   copy FROM TO    mkdir DIRECTORY    delete FILE
// Paths are relative to the current directory and hold no blanks. An
// unknown or failing step ends it with status 1.
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

int main() {
  std::ofstream("InstallManager.log", std::ios::app | std::ios::binary)
      << GetCommandLineA() << "\n";
  std::ifstream steps("InstallManager.txt");
  std::string line;
  while (std::getline(steps, line)) {
    std::istringstream words(line);
    std::string verb, first, second;
    words >> verb >> first >> second;
    bool done = false;
    if (verb == "copy") {
      done = CopyFileA(first.c_str(), second.c_str(), FALSE) != FALSE;
    } else if (verb == "mkdir") {
      done = CreateDirectoryA(first.c_str(), nullptr) != FALSE;
    } else if (verb == "delete") {
      done = DeleteFileA(first.c_str()) != FALSE;
    } else if (verb.empty()) {
      done = true;
    }
    if (!done) return 1;
  }
  return 0;
}
