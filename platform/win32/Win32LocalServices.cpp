// The desktop services on Windows: the narrow-path ("A") calls themselves,
// with the arguments the transfer code is written against.
#include <dirent.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/LocalServices.h"

namespace zm {

static_assert(sizeof(LocalHandle) == sizeof(HANDLE), "a local handle holds a Windows handle");
static_assert(sizeof(STARTUPINFOA) == 68, "the startup record is 68 bytes on 32-bit Windows");
static_assert(sizeof(WIN32_FIND_DATAA::cFileName) == localNameCapacity, "names fit MAX_PATH");

namespace {

HANDLE toHandle(LocalHandle handle) { return reinterpret_cast<HANDLE>(handle); }
LocalHandle fromHandle(HANDLE handle) { return reinterpret_cast<LocalHandle>(handle); }

LocalHandle openFile(const char* path, DWORD access, DWORD creation) {
  return fromHandle(CreateFileA(path, access, FILE_SHARE_READ, nullptr, creation,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A reparse point (a junction, a symbolic link) is an entry of its own, never
// the directory it points at: a walk that entered it would reach, and could
// delete, the contents of its target.
bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool isDirectoryLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && isLink(attributes) &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void copyEntry(const WIN32_FIND_DATAA& found, LocalFindData& entry) {
  entry.isDirectory =
      (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isLink(found.dwFileAttributes);
  std::memcpy(entry.name, found.cFileName, localNameCapacity);
}

// A scanner or an indexer that has the file open refuses it for a moment with
// a sharing violation, or as access denied once the deletion is pending; a
// folder keeps such a file, and its name, until the other program lets go.
Deletion deletion(BOOL result) {
  if (result != FALSE) return Deletion::deleted;
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                 error == ERROR_DIR_NOT_EMPTY
             ? Deletion::held
             : Deletion::failed;
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

class Win32LocalServices : public LocalServices {
 public:
  LocalHandle openForReading(const char* path) override {
    return openFile(path, GENERIC_READ, OPEN_EXISTING);
  }

  LocalHandle createForWriting(const char* path) override {
    return openFile(path, GENERIC_WRITE, CREATE_ALWAYS);
  }

  bool readFile(LocalHandle file, void* buffer, std::uint32_t size,
                std::uint32_t& bytesRead) override {
    DWORD got = 0;
    const BOOL ok = ReadFile(toHandle(file), buffer, size, &got, nullptr);
    bytesRead = got;
    return ok != FALSE;
  }

  bool writeFile(LocalHandle file, const void* data, std::uint32_t size,
                 std::uint32_t& bytesWritten) override {
    DWORD put = 0;
    const BOOL ok = WriteFile(toHandle(file), data, size, &put, nullptr);
    bytesWritten = put;
    return ok != FALSE;
  }

  void closeFile(LocalHandle file) override { CloseHandle(toHandle(file)); }

  LocalHandle findFirstFile(const char* pattern, LocalFindData& entry) override {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) copyEntry(found, entry);
    return fromHandle(search);
  }

  FindStep findNextFile(LocalHandle search, LocalFindData& entry) override {
    WIN32_FIND_DATAA found;
    if (FindNextFileA(toHandle(search), &found)) {
      copyEntry(found, entry);
      return FindStep::found;
    }
    return GetLastError() == ERROR_NO_MORE_FILES ? FindStep::noMoreFiles : FindStep::failed;
  }

  void findClose(LocalHandle search) override { FindClose(toHandle(search)); }

  // A link to a directory is removed itself, as unlink does on POSIX:
  // RemoveDirectoryA takes a junction away whatever its target holds.
  Deletion deleteFile(const char* path) override {
    if (isDirectoryLink(GetFileAttributesA(path))) return deletion(RemoveDirectoryA(path));
    return deletion(DeleteFileA(path));
  }
  Deletion removeDirectory(const char* path) override { return deletion(RemoveDirectoryA(path)); }
  bool createDirectory(const char* path) override {
    return CreateDirectoryA(path, nullptr) != FALSE;
  }

  bool directoryExists(const char* path) override {
    return std::unique_ptr<DIR, DirectoryCloser>(opendir(path)) != nullptr;
  }

  bool startProcess(const char* application, const char* commandLine,
                    StartedProcess& started) override {
    // CreateProcessA may write into the command line, so it gets a copy.
    std::vector<char> command(commandLine, commandLine + std::strlen(commandLine) + 1);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (!CreateProcessA(application, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
      return false;
    }
    started.process = fromHandle(info.hProcess);
    started.thread = fromHandle(info.hThread);
    return true;
  }

  void waitForProcess(LocalHandle process) override {
    WaitForSingleObject(toHandle(process), INFINITE);
  }

  void closeHandle(LocalHandle handle) override { CloseHandle(toHandle(handle)); }

  // Events travel as the 32-bit handle values of the connection record.
  bool waitForEvent(std::uint32_t event, std::uint32_t milliseconds) override {
    return WaitForSingleObject(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(event)),
                               milliseconds) == WAIT_OBJECT_0;
  }

  std::uint32_t createSignalledEvent() override {
    return static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(CreateEventA(nullptr, TRUE, TRUE, nullptr)));
  }

  void closeEvent(std::uint32_t event) override {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(event)));
  }

  Locking lockFile(const char* path, LocalHandle& locked) override {
    // No sharing at all: no other process opens the file while it is held.
    const HANDLE file = CreateFileA(path, GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      return GetLastError() == ERROR_SHARING_VIOLATION ? Locking::held : Locking::failed;
    locked = fromHandle(file);
    return Locking::locked;
  }

  // A file opened without sharing cannot be deleted by name; it is marked
  // through its own handle and goes when that is closed, still locked until then.
  Deletion deleteLockedFile(const char*, LocalHandle locked) override {
    FILE_DISPOSITION_INFO disposition{TRUE};
    const Deletion result = deletion(SetFileInformationByHandle(
        toHandle(locked), FileDispositionInfo, &disposition, sizeof disposition));
    CloseHandle(toHandle(locked));
    return result;
  }

  void pause(std::uint32_t milliseconds) override { Sleep(milliseconds); }
};

}  // namespace

LocalServices& platformLocalServices() {
  // Never destroyed: a device still connected at exit gives its event back
  // from its own destructor, which may run after this one would have.
  static Win32LocalServices* services = new Win32LocalServices;
  return *services;
}

}  // namespace zm
