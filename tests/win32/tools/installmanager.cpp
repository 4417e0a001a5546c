// Stands in for the download program in the Windows tests. It appends its
// command line to the file that ZMTEST_INSTALLER_LOG names, then changes the
// working library as the file that ZMTEST_INSTALLER_STEPS names says, one
// step a line:
//   mkdir DIRECTORY    copy FROM TO    delete FILE    exit STATUS
//   rmdir DIRECTORY    (an empty one)
//   wcreate FILE       (through the wide call, the name read as UTF-8)
//   list DIRECTORY TO  (the names in DIRECTORY as the wide calls see them,
//                       in UTF-8, one a line, into the file TO)
//   hold FILE MS       (another process holds FILE open for MS milliseconds,
//                       sharing it for reading, as a virus scanner does; the
//                       step ends once the file is held)
//   waitfor FILE       (until FILE is there, as a user takes their time;
//                       after a minute the step fails)
// Paths hold no blanks; relative ones start from the current directory. An
// unknown or failing step ends it with status 1; "exit" ends it at once with
// STATUS (decimal, or hexadecimal after "0x"), an NTSTATUS code as a crash
// leaves it.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::wstring fromUtf8(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], units);
  wide.resize(static_cast<std::size_t>(units - 1));
  return wide;
}

std::string toUtf8(const wchar_t* wide) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &text[0], bytes, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(bytes - 1));
  return text;
}

bool createWide(const std::string& path) {
  const HANDLE file = CreateFileW(fromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, "w\n", 2, &written, nullptr);
  CloseHandle(file);
  return ok != FALSE && written == 2;
}

bool listWide(const std::string& directory, const std::string& to) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(fromUtf8(directory + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  std::ofstream out(to, std::ios::binary);
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") out << toUtf8(found.cFileName) << "\n";
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return static_cast<bool>(out);
}

// Started as "InstallManager.exe hold FILE MS EVENT": opens FILE as a
// scanner does, signals the inherited EVENT and keeps the file open for MS.
int holdFile(const char* path, const char* milliseconds, const char* event) {
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoul(event, nullptr, 0))));
  Sleep(static_cast<DWORD>(std::strtoul(milliseconds, nullptr, 0)));
  CloseHandle(file);
  return 0;
}

bool startHolder(const std::string& path, const std::string& milliseconds) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE held = CreateEventA(&inherited, TRUE, FALSE, nullptr);
  if (held == nullptr) return false;
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = "\"" + std::string(self, length) + "\" hold " + path + " " + milliseconds +
                        " " + std::to_string(reinterpret_cast<std::uintptr_t>(held));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder;
  const bool started = length > 0 && length < MAX_PATH &&
                       CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &holder) != FALSE;
  if (started) {
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
  }
  const bool holding = started && WaitForSingleObject(held, 10000) == WAIT_OBJECT_0;
  CloseHandle(held);
  return holding;
}

bool waitFor(const std::string& path) {
  for (int look = 0; look < 6000; ++look) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
}

bool perform(const std::string& line) {
  std::istringstream words(line);
  std::string verb, first, second;
  words >> verb >> first >> second;
  if (verb == "mkdir") return CreateDirectoryA(first.c_str(), nullptr) != FALSE;
  if (verb == "copy") return CopyFileA(first.c_str(), second.c_str(), FALSE) != FALSE;
  if (verb == "delete") return DeleteFileA(first.c_str()) != FALSE;
  if (verb == "rmdir") return RemoveDirectoryA(first.c_str()) != FALSE;
  if (verb == "exit") ExitProcess(static_cast<UINT>(std::strtoul(first.c_str(), nullptr, 0)));
  if (verb == "wcreate") return createWide(first);
  if (verb == "list") return listWide(first, second);
  if (verb == "hold") return startHolder(first, second);
  if (verb == "waitfor") return waitFor(first);
  return verb.empty();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 5 && std::string(argv[1]) == "hold") return holdFile(argv[2], argv[3], argv[4]);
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
