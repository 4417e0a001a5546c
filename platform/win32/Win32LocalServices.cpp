// The desktop services on Windows: the narrow-path ("A") calls themselves,
// with the arguments the transfer code is written against; only the listing
// and the start through the shell take the wide calls, for names outside
// the ANSI code page.
#include "platform/win32/Win32LocalServices.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Utf.h"
#include "platform/win32/CodePage.h"

namespace zm {

static_assert(sizeof(LocalHandle) == sizeof(HANDLE), "a local handle holds a Windows handle");
static_assert(sizeof(STARTUPINFOA) == 68, "the startup record is 68 bytes on 32-bit Windows");
static_assert(sizeof(WIN32_FIND_DATAW::cFileName) / sizeof(WCHAR) == localNameCapacity,
              "names fit MAX_PATH");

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

void copyEntry(const WIN32_FIND_DATAW& found, LocalFindData& entry) {
  copyFoundEntry(found, GetACP(), entry);
}

// The pattern as the A call would take it, in the ANSI code page.
std::u16string widePattern(const char* pattern) {
  std::u16string wide;
  fromCodePage(pattern, wide);
  return wide;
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

// The errors that tell a path names nothing there: a name or a folder on the
// way not found, a drive not there, a file where a folder would be, a name
// no file can have. Every other one (access denied, a device not ready)
// leaves it untold.
bool namesNothing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_INVALID_DRIVE || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
}

// A process that crashed ends with an NTSTATUS warning or error code (an
// unhandled breakpoint leaves 0x80000003): these and above. Below them an
// exit status is the program's own.
constexpr DWORD firstCrashStatus = 0x80000000;
// ERROR_ELEVATION_REQUIRED, which the toolchain's headers lack.
constexpr DWORD elevationRequired = 740;

// The text a call writes into a buffer of the size it asks for; empty, which
// the shell takes for no file, when it fails or wants more the second time.
template <typename Fill>
std::wstring filledText(Fill fill) {
  const DWORD needed = fill(0, nullptr);
  if (needed == 0) return std::wstring();
  std::wstring text(needed, L'\0');
  const DWORD length = fill(needed, text.data());
  if (length == 0 || length >= needed) return std::wstring();
  text.resize(length);
  return text;
}

// A narrow text in the ANSI code page, as the A calls would read it.
std::wstring wideText(const char* text) {
  std::u16string wide;
  fromCodePage(text, wide);
  return std::wstring(wide.begin(), wide.end());
}

// The time a FILETIME holds, in 100-nanosecond steps since 1601.
std::uint64_t ticksOf(const FILETIME& time) {
  return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// When the process `process` started; false where the system does not tell.
bool creationTime(HANDLE process, std::uint64_t& started) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  started = ticksOf(created);
  return true;
}

// Sets the file's position to its start.
bool fromTheStart(HANDLE file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) != FALSE;
}

// A process handle of its own, closed however the block is left.
struct OpenedProcess {
  HANDLE handle;
  ~OpenedProcess() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

// The shell may hand a start to COM objects, and asks for COM on the calling
// thread first, apartment-threaded and without the old DDE. Once for the
// process, which keeps it until it ends.
void initialiseCom() {
  static const HRESULT initialised =
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  static_cast<void>(initialised);
}

class Win32LocalServices : public LocalServices {
 public:
  Win32LocalServices(const ProcessStarters& starters, const FileCalls& files,
                     const WaitCalls& waits)
      : starters(starters), files(files), waits(waits) {}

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

  bool closeFile(LocalHandle file) override { return CloseHandle(toHandle(file)) != FALSE; }

  LocalHandle findFirstFile(const char* pattern, LocalFindData& entry) override {
    WIN32_FIND_DATAW found;
    const HANDLE search =
        files.findFirst(reinterpret_cast<LPCWSTR>(widePattern(pattern).c_str()), &found);
    if (search != INVALID_HANDLE_VALUE) copyEntry(found, entry);
    return fromHandle(search);
  }

  FindStep findNextFile(LocalHandle search, LocalFindData& entry) override {
    WIN32_FIND_DATAW found;
    if (files.findNext(toHandle(search), &found)) {
      copyEntry(found, entry);
      return FindStep::found;
    }
    return GetLastError() == ERROR_NO_MORE_FILES ? FindStep::noMoreFiles : FindStep::failed;
  }

  void findClose(LocalHandle search) override { FindClose(toHandle(search)); }

  // A link to a directory is removed itself, as unlink does on POSIX:
  // RemoveDirectoryA takes a junction away whatever its target holds.
  Deletion deleteFile(const char* path) override {
    if (isDirectoryLink(files.attributes(path))) return deletion(files.removeDirectory(path));
    return deletion(files.deleteFile(path));
  }
  Deletion removeDirectory(const char* path) override {
    return deletion(files.removeDirectory(path));
  }
  bool replaceFile(const char* from, const char* to) override {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  bool createDirectory(const char* path) override {
    return CreateDirectoryA(path, nullptr) != FALSE;
  }

  // A folder is there when it can be listed: its listing holds "." at least.
  Presence directoryExists(const char* path) override {
    WIN32_FIND_DATAW found;
    const std::u16string pattern = widePattern((std::string(path) + "\\*").c_str());
    const HANDLE search = files.findFirst(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE)
      return namesNothing(GetLastError()) ? Presence::absent : Presence::unknown;
    FindClose(search);
    return Presence::there;
  }

  LocalEntry entryOf(const char* path) override {
    const DWORD attributes = files.attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return namesNothing(GetLastError()) ? LocalEntry::none : LocalEntry::unknown;
    if (isLink(attributes)) return LocalEntry::link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? LocalEntry::directory : LocalEntry::file;
  }

  ProcessStart startProcess(const char* application, const char* commandLine,
                            StartedProcess& started) override {
    // CreateProcessA may write into the command line, so it gets a copy.
    std::vector<char> command(commandLine, commandLine + std::strlen(commandLine) + 1);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    if (starters.createProcess(application, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info)) {
      started.process = fromHandle(info.hProcess);
      started.thread = fromHandle(info.hThread);
      return ProcessStart::started;
    }
    // A program without a manifest whose name holds "Install" is taken for an
    // installer, which Windows starts only elevated; only the shell can ask
    // the user for that.
    if (GetLastError() != elevationRequired) return ProcessStart::failed;
    return startThroughShell(application, commandLine, started);
  }

  // Each step ends as the process ends, or as a message comes for the
  // window, or after waitStep(); the window is served after each that is
  // not the end. A window that reads no messages for some seconds is taken
  // for hung, and Windows offers the user to end the program mid-run.
  ProcessEnd waitForProcess(LocalHandle process) override {
    const HANDLE handle = toHandle(process);
    // Without a window nothing takes the messages away: they wake no step.
    const DWORD wake = windowServed() ? QS_ALLINPUT : 0;
    for (;;) {
      // The toolkit's own look at the queue marks what it left there as
      // seen: a wait for new input alone would sleep over it.
      const DWORD woke = waits.wait(1, &handle, waitStep(), wake, MWMO_INPUTAVAILABLE);
      if (woke != WAIT_TIMEOUT && woke != WAIT_OBJECT_0 + 1) break;
      serveWindow();
    }
    // A status that cannot be had stays 0, an ordinary exit.
    DWORD status = 0;
    GetExitCodeProcess(handle, &status);
    return status >= firstCrashStatus ? ProcessEnd::crashed : ProcessEnd::exited;
  }

  // invalidLocalHandle is the process's own pseudo handle, which closes as a no-op.
  void closeHandle(LocalHandle handle) override { CloseHandle(toHandle(handle)); }

  // Events travel as the 32-bit handle values of the connection record. The
  // steps end as those of waitForProcess do.
  bool waitForEvent(std::uint32_t event, std::uint32_t milliseconds) override {
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(event));
    const DWORD wake = windowServed() ? QS_ALLINPUT : 0;
    const std::uint64_t deadline = waits.clock() + milliseconds;
    for (;;) {
      const std::uint64_t now = waits.clock();
      const std::uint64_t left = deadline > now ? deadline - now : 0;
      const DWORD woke =
          waits.wait(1, &handle, static_cast<DWORD>(std::min<std::uint64_t>(left, waitStep())),
                     wake, MWMO_INPUTAVAILABLE);
      if (woke == WAIT_OBJECT_0) return true;
      if ((woke != WAIT_TIMEOUT && woke != WAIT_OBJECT_0 + 1) || left == 0) return false;
      serveWindow();
    }
  }

  std::uint32_t createSignalledEvent() override {
    return static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(CreateEventA(nullptr, TRUE, TRUE, nullptr)));
  }

  void closeEvent(std::uint32_t event) override {
    CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(event)));
  }

  // Asked without a buffer, it gives the room the path needs, terminator
  // included.
  std::size_t currentDirectoryLength() override {
    const DWORD room = GetCurrentDirectoryA(0, nullptr);
    return room == 0 ? 0 : room - 1;
  }

  // The directory may change between asking its length and reading it: a
  // reading that does not fit the room asked for is no reading.
  std::string currentDirectory() override {
    const DWORD room = GetCurrentDirectoryA(0, nullptr);
    if (room == 0) return ".";
    std::vector<char> path(room);
    const DWORD length = GetCurrentDirectoryA(room, path.data());
    if (length == 0 || length >= room) return ".";
    return std::string(path.data(), length);
  }

  Locking lockFile(const char* path, LocalHandle& locked) override {
    // No sharing at all: no other process opens the file while it is held.
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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

  bool identifyProcess(LocalHandle process, ProcessIdentity& identity) override {
    const DWORD id = GetProcessId(toHandle(process));
    std::uint64_t started = 0;
    if (id == 0 || !creationTime(toHandle(process), started)) return false;
    identity = ProcessIdentity{id, started};
    return true;
  }

  // The limited query is what a program may ask of one that runs with
  // higher rights than its own: a download program started elevated too.
  // A process whose id is taken by another is told by its start time.
  bool processRuns(const ProcessIdentity& identity) override {
    if (identity.id == 0 || identity.id > MAXDWORD) return false;
    const OpenedProcess process{
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(identity.id))};
    if (process.handle == nullptr) return false;
    std::uint64_t started = 0;
    DWORD status = 0;
    return creationTime(process.handle, started) && started == identity.started &&
           GetExitCodeProcess(process.handle, &status) && status == STILL_ACTIVE;
  }

  bool rewriteLockedFile(LocalHandle locked, const void* data, std::uint32_t size) override {
    const HANDLE file = toHandle(locked);
    DWORD put = 0;
    return fromTheStart(file) && WriteFile(file, data, size, &put, nullptr) && put == size &&
           SetEndOfFile(file);
  }

  bool readLockedFile(LocalHandle locked, void* buffer, std::uint32_t size,
                      std::uint32_t& bytesRead) override {
    const HANDLE file = toHandle(locked);
    bytesRead = 0;
    if (!fromTheStart(file)) return false;
    while (bytesRead < size) {
      DWORD got = 0;
      if (!ReadFile(file, static_cast<char*>(buffer) + bytesRead, size - bytesRead, &got, nullptr))
        return false;
      if (got == 0) break;
      bytesRead += got;
    }
    return true;
  }

 private:
  // Starts the program file `application` of the current directory by its
  // full path, with what follows the first blank of `commandLine` as its
  // parameters, so that it sees the same arguments. The paths are had and
  // given in wide form: a folder whose name the ANSI code page cannot hold
  // works as it does for CreateProcessA. The main window owns the consent
  // prompt. The start gives no thread handle.
  ProcessStart startThroughShell(const char* application, const char* commandLine,
                                 StartedProcess& started) {
    initialiseCom();
    const std::wstring directory =
        filledText([](DWORD size, wchar_t* text) { return GetCurrentDirectoryW(size, text); });
    const std::wstring name = wideText(application);
    const std::wstring file = filledText([&name](DWORD size, wchar_t* text) {
      return GetFullPathNameW(name.c_str(), size, text, nullptr);
    });
    const char* blank = std::strchr(commandLine, ' ');
    const std::wstring parameters = wideText(blank == nullptr ? "" : blank + 1);
    SHELLEXECUTEINFOW info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.hwnd = reinterpret_cast<HWND>(ownerWindow());
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = directory.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!starters.shellExecute(&info)) {
      return GetLastError() == ERROR_CANCELLED ? ProcessStart::declined : ProcessStart::failed;
    }
    // The shell may hand the file to a running program and give no process.
    if (info.hProcess == nullptr) return ProcessStart::failed;
    started.process = fromHandle(info.hProcess);
    started.thread = invalidLocalHandle;
    return ProcessStart::started;
  }

  const ProcessStarters starters;
  const FileCalls files;
  const WaitCalls waits;
};

}  // namespace

// The name as FindFirstFileA gives it, but with "?" for each character
// outside the code page where that call puts a best-fitted look-alike ("e"
// for "é"), under which no file, or another, would open. A name whose narrow
// form does not fit is "?" too: the A calls cannot open it.
void copyFoundEntry(const WIN32_FIND_DATAW& found, unsigned codePage, LocalFindData& entry) {
  entry.isDirectory =
      (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !isLink(found.dwFileAttributes);
  entry.isLink = isLink(found.dwFileAttributes);
  std::string name;
  toCodePageOf(codePage, reinterpret_cast<const char16_t*>(found.cFileName), name);
  if (name.size() >= localNameCapacity) name = "?";
  std::memcpy(entry.name, name.c_str(), name.size() + 1);
}

std::uint64_t monotonicMilliseconds() { return GetTickCount64(); }

LocalServices& platformLocalServices() {
  // Never destroyed: a device still connected at exit gives its event back
  // from its own destructor, which may run after this one would have.
  static Win32LocalServices* services =
      new Win32LocalServices(ProcessStarters{}, FileCalls{}, WaitCalls{});
  return *services;
}

std::unique_ptr<LocalServices> makeWin32LocalServices(const ProcessStarters& starters,
                                                      const FileCalls& files,
                                                      const WaitCalls& waits) {
  return std::make_unique<Win32LocalServices>(starters, files, waits);
}

}  // namespace zm
