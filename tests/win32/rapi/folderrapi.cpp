// A remote API library for the tests: the "device" is the folder that
// ZMTEST_RAPI_FOLDER names, its top directory the device root "\\". It
// exports its calls by ordinal only (rapi.def), as the real library does.
// Its records are laid out here on their own, byte by byte, so that a wrong
// layout on the program's side shows as a failing test. When ZMTEST_RAPI_LOADS
// names a file, it appends a line to it each time it is loaded ("loaded
// PATH") and each time it is unloaded before the process ends ("unloaded
// PATH"), PATH being the file it was loaded from. Connecting loads
// folderprobe.dll by bare name, once, and appends "probe PATH" for the copy
// the search found. ZMTEST_RAPI_BREAK, "CALL N HOW", breaks a run off at the
// Nth call of a kind (CALL "read", "write" or "delete"): HOW "drop" drops
// the link there, that call and every later one failing, as when the cable
// is pulled; "kill" ends the process there, as when the desktop goes down.
// When ZMTEST_RAPI_READONLY is set, the device is a write-protected card: it
// opens no file for writing and makes, deletes and removes nothing.
// When ZMTEST_RAPI_CALLS names a file, each disconnection appends to it the
// number of each call made since the connection, one line:
// "open N read N write N close N list N free N delete N rmdir N mkdir N".
// ZMTEST_RAPI_DELAY_MS makes each call on the device (but the freeing of a
// listing, which stays on the desktop) take that many milliseconds, as over
// a slow link; ZMTEST_RAPI_ANSWER_MS makes a connection's event come that
// many milliseconds after the connecting call returns, as a device that is
// slow to answer.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FindRecord {
  DWORD attributes;
  BYTE unrequested[36];
  WCHAR name[MAX_PATH];
};
static_assert(sizeof(FindRecord) == 560 && offsetof(FindRecord, name) == 40, "listing layout");

struct InitRecord {
  DWORD size;
  HANDLE event;
  HRESULT result;
};
static_assert(sizeof(InitRecord) == 12 && offsetof(InitRecord, result) == 8, "init layout");

constexpr DWORD wantAttributes = 0x01;
constexpr DWORD wantName = 0x80;

enum Call {
  openCall,
  readCall,
  writeCall,
  closeCall,
  listCall,
  freeCall,
  deleteCall,
  rmdirCall,
  mkdirCall,
  calls
};
const char* const callNames[calls] = {"open", "read",   "write", "close", "list",
                                      "free", "delete", "rmdir", "mkdir"};
unsigned long callCounts[calls];

bool connected = false;
std::wstring top;
HANDLE connectionEvent = nullptr;
HMODULE probe = nullptr;

// True when the run breaks off at this call of kind `call`, which fails.
bool breaksHere(const char* call) {
  static int calls = 0;
  char text[64];
  const DWORD length = GetEnvironmentVariableA("ZMTEST_RAPI_BREAK", text, sizeof text);
  if (length == 0 || length >= sizeof text) return false;
  char kind[16];
  char how[16];
  int nth = 0;
  if (std::sscanf(text, "%15s %d %15s", kind, &nth, how) != 3 || std::strcmp(kind, call) != 0)
    return false;
  if (++calls != nth) return false;
  if (std::strcmp(how, "kill") == 0) TerminateProcess(GetCurrentProcess(), 9);
  connected = false;
  return true;
}

// The milliseconds that the variable `name` gives, 0 without it.
DWORD milliseconds(const char* name) {
  char text[16];
  const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
  if (length == 0 || length >= sizeof text) return 0;
  return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
}

// Counts a call of kind `call` and takes the link's time for it.
void called(Call call) {
  ++callCounts[call];
  if (const DWORD delay = milliseconds("ZMTEST_RAPI_DELAY_MS")) Sleep(delay);
}

struct Answer {
  HANDLE event;
  DWORD delay;
};

DWORD WINAPI answerLater(LPVOID given) {
  const std::unique_ptr<Answer> later(static_cast<Answer*>(given));
  Sleep(later->delay);
  SetEvent(later->event);
  CloseHandle(later->event);
  return 0;
}

// Signals the connection's event at once, or after ZMTEST_RAPI_ANSWER_MS
// from a thread of its own, which holds a handle of its own to it.
void answer(HANDLE event) {
  const DWORD delay = milliseconds("ZMTEST_RAPI_ANSWER_MS");
  HANDLE held = nullptr;
  if (delay == 0 || !DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &held, 0,
                                     FALSE, DUPLICATE_SAME_ACCESS)) {
    SetEvent(event);
    return;
  }
  ResetEvent(event);
  auto later = std::make_unique<Answer>(Answer{held, delay});
  const HANDLE thread = CreateThread(nullptr, 0, answerLater, later.get(), 0, nullptr);
  if (thread == nullptr) {
    CloseHandle(held);
    SetEvent(event);
    return;
  }
  later.release();
  CloseHandle(thread);
}

// True when the device takes no change, as a write-protected card.
bool readOnly() { return GetEnvironmentVariableA("ZMTEST_RAPI_READONLY", nullptr, 0) != 0; }

// The folder path of a device path, or false for one that is not absolute or
// that climbs out of the folder.
bool onDisk(LPCWSTR path, std::wstring& out) {
  if (!connected || path == nullptr || path[0] != L'\\') return false;
  const std::wstring device(path);
  for (std::size_t start = 0; start < device.size();) {
    const std::size_t end = std::min(device.find(L'\\', start), device.size());
    if (device.compare(start, end - start, L"..") == 0) return false;
    start = end + 1;
  }
  out = top + device;
  return true;
}

struct SearchCloser {
  void operator()(HANDLE search) const { FindClose(search); }
};
using Search = std::unique_ptr<void, SearchCloser>;

// The entries that match `files`, but "." and "..": false when the directory
// cannot be read; a directory without a match has no entries.
bool readEntries(const std::wstring& files, DWORD flags, std::vector<FindRecord>& found) {
  WIN32_FIND_DATAW entry;
  const HANDLE first = FindFirstFileW(files.c_str(), &entry);
  if (first == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const Search search(first);
  do {
    if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) {
      continue;
    }
    FindRecord record;
    std::memset(&record, 0, sizeof record);
    if (flags & wantAttributes) record.attributes = entry.dwFileAttributes;
    if (flags & wantName) std::memcpy(record.name, entry.cFileName, sizeof record.name);
    found.push_back(record);
  } while (FindNextFileW(search.get(), &entry));
  return GetLastError() == ERROR_NO_MORE_FILES;
}

void writeCallCounts() {
  char record[MAX_PATH];
  const DWORD recordLength = GetEnvironmentVariableA("ZMTEST_RAPI_CALLS", record, MAX_PATH);
  if (recordLength == 0 || recordLength >= MAX_PATH) return;
  std::string line;
  for (int call = 0; call < calls; ++call)
    line += std::string(call == 0 ? "" : " ") + callNames[call] + " " +
            std::to_string(callCounts[call]);
  line += "\n";
  const HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

// Kernel calls only: it runs under the loader's lock.
void recordLoad(HINSTANCE self, const char* event) {
  char record[MAX_PATH];
  const DWORD recordLength = GetEnvironmentVariableA("ZMTEST_RAPI_LOADS", record, MAX_PATH);
  if (recordLength == 0 || recordLength >= MAX_PATH) return;
  char line[MAX_PATH + 16];
  const std::size_t eventLength = std::strlen(event);
  std::memcpy(line, event, eventLength);
  const DWORD pathLength = GetModuleFileNameA(self, line + eventLength, MAX_PATH);
  if (pathLength == 0 || pathLength >= MAX_PATH) return;
  std::size_t length = eventLength + pathLength;
  line[length++] = '\n';
  const HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" {

// A detach without `reserved` is an unload by FreeLibrary; at the process's
// end it comes with it.
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) recordLoad(self, "loaded ");
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) recordLoad(self, "unloaded ");
  return TRUE;
}

HANDLE WINAPI folderOpenFile(LPCWSTR path, DWORD access, DWORD shareMode,
                             LPSECURITY_ATTRIBUTES security, DWORD creation, DWORD attributes,
                             HANDLE templateFile) {
  called(openCall);
  std::wstring file;
  if (!onDisk(path, file) || ((access & GENERIC_WRITE) != 0 && readOnly()))
    return INVALID_HANDLE_VALUE;
  return CreateFileW(file.c_str(), access, shareMode, security, creation, attributes, templateFile);
}

BOOL WINAPI folderReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD bytesRead,
                           LPOVERLAPPED overlapped) {
  called(readCall);
  return connected && !breaksHere("read") && ReadFile(file, buffer, size, bytesRead, overlapped);
}

BOOL WINAPI folderWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD bytesWritten,
                            LPOVERLAPPED overlapped) {
  called(writeCall);
  return connected && !breaksHere("write") && WriteFile(file, data, size, bytesWritten, overlapped);
}

BOOL WINAPI folderCloseFile(HANDLE file) {
  called(closeCall);
  return connected && CloseHandle(file);
}

BOOL WINAPI folderFindAllFiles(LPCWSTR pattern, DWORD flags, LPDWORD count, FindRecord** records) {
  called(listCall);
  std::wstring files;
  if (!onDisk(pattern, files)) return FALSE;
  std::vector<FindRecord> found;
  if (!readEntries(files, flags, found)) return FALSE;
  // The caller owns the array until it hands it back through folderFreeBuffer.
  const std::size_t bytes = std::max<std::size_t>(found.size(), 1) * sizeof(FindRecord);
  auto* array = static_cast<FindRecord*>(LocalAlloc(LMEM_FIXED, bytes));
  if (array == nullptr) return FALSE;
  if (!found.empty()) std::memcpy(array, found.data(), found.size() * sizeof(FindRecord));
  *count = static_cast<DWORD>(found.size());
  *records = array;
  return TRUE;
}

HRESULT WINAPI folderFreeBuffer(LPVOID buffer) {
  ++callCounts[freeCall];
  return LocalFree(buffer) == nullptr ? S_OK : E_FAIL;
}

BOOL WINAPI folderDeleteFile(LPCWSTR path) {
  called(deleteCall);
  std::wstring file;
  return onDisk(path, file) && !readOnly() && !breaksHere("delete") && DeleteFileW(file.c_str());
}

BOOL WINAPI folderRemoveDirectory(LPCWSTR path) {
  called(rmdirCall);
  std::wstring directory;
  return onDisk(path, directory) && !readOnly() && RemoveDirectoryW(directory.c_str());
}

BOOL WINAPI folderCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES security) {
  called(mkdirCall);
  std::wstring directory;
  return onDisk(path, directory) && !readOnly() && CreateDirectoryW(directory.c_str(), security);
}

// Without ZMTEST_RAPI_FOLDER no connection can be started, and the call
// fails. Otherwise the attempt ends before the call returns, the result
// telling whether the folder is there; the event is signalled then, or once
// the answer's delay has gone.
HRESULT WINAPI folderConnect(InitRecord* record) {
  if (record == nullptr || record->size != sizeof(InitRecord)) return E_INVALIDARG;
  if (probe == nullptr) {
    probe = LoadLibraryA("folderprobe.dll");
    if (probe != nullptr) recordLoad(probe, "probe ");
  }
  WCHAR folder[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"ZMTEST_RAPI_FOLDER", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return E_FAIL;
  if (connectionEvent == nullptr) connectionEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  record->event = connectionEvent;
  answer(connectionEvent);
  const DWORD attributes = GetFileAttributesW(folder);
  connected = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  std::fill(std::begin(callCounts), std::end(callCounts), 0ul);
  record->result = connected ? S_OK : E_FAIL;
  top.assign(folder, length);
  while (!top.empty() && top.back() == L'\\') top.pop_back();
  return S_OK;
}

HRESULT WINAPI folderDisconnect() {
  if (connected) writeCallCounts();
  connected = false;
  if (connectionEvent != nullptr) CloseHandle(connectionEvent);
  connectionEvent = nullptr;
  return S_OK;
}

}  // extern "C"
