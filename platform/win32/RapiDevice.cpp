// The remote API library loaded by full path, its calls bound by ordinal, and
// each device call handed through. Windows calls only.
#include "platform/win32/RapiDevice.h"

#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/win32/LibrarySearch.h"

namespace zm {

static_assert(sizeof(wchar_t) == sizeof(DeviceChar), "device paths are UTF-16, as wchar_t is here");
static_assert(sizeof(HANDLE) == sizeof(std::uint32_t),
              "the connection record holds the event as a 32-bit handle");
static_assert(sizeof(HANDLE) == sizeof(DeviceHandle), "a device handle holds a remote handle");

namespace {

// The library's calls, each with the arguments the transfer code passes.
using OpenFileCall = HANDLE(WINAPI*)(LPCWSTR path, DWORD access, DWORD shareMode,
                                     LPSECURITY_ATTRIBUTES security, DWORD creation,
                                     DWORD attributes, HANDLE templateFile);
using ReadFileCall = BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD bytesRead,
                                   LPOVERLAPPED overlapped);
using WriteFileCall = BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD size, LPDWORD bytesWritten,
                                    LPOVERLAPPED overlapped);
using CloseFileCall = BOOL(WINAPI*)(HANDLE file);
using FindAllFilesCall = BOOL(WINAPI*)(LPCWSTR pattern, DWORD flags, LPDWORD count,
                                       DeviceFindRecord** records);
using FreeBufferCall = HRESULT(WINAPI*)(LPVOID buffer);
using PathCall = BOOL(WINAPI*)(LPCWSTR path);
using CreateDirectoryCall = BOOL(WINAPI*)(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
using ConnectCall = HRESULT(WINAPI*)(DeviceInitRecord* record);
using DisconnectCall = HRESULT(WINAPI*)();

// The system directory's rapi.dll, or an empty path when that would not fit
// a path buffer: no library then, rather than a search by bare name.
std::string systemLibraryPath() {
  static const char name[] = "\\rapi.dll";
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length + sizeof name > MAX_PATH) return {};
  std::memcpy(path + length, name, sizeof name);
  return path;
}

template <typename Call>
bool bind(HMODULE module, WORD ordinal, Call& call) {
  const FARPROC found = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
  // Through void(*)(), the one function type a cast to any other is meant from.
  call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(found));
  return found != nullptr;
}

LPCWSTR wide(const DeviceChar* path) { return reinterpret_cast<LPCWSTR>(path); }
HANDLE remote(DeviceHandle handle) { return reinterpret_cast<HANDLE>(handle); }
LPSECURITY_ATTRIBUTES securityOf(const void* security) {
  return static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(security));
}

// What the connection reports when the library or one of its calls is missing.
constexpr std::int32_t noLibrary = static_cast<std::int32_t>(E_FAIL);

}  // namespace

struct RapiDevice::Calls {
  OpenFileCall openFile = nullptr;
  ReadFileCall readFile = nullptr;
  WriteFileCall writeFile = nullptr;
  CloseFileCall closeFile = nullptr;
  FindAllFilesCall findAllFiles = nullptr;
  FreeBufferCall freeBuffer = nullptr;
  PathCall deleteFile = nullptr;
  PathCall removeDirectory = nullptr;
  CreateDirectoryCall createDirectory = nullptr;
  ConnectCall connect = nullptr;
  DisconnectCall disconnect = nullptr;

  bool bindAll(HMODULE m) {
    return bind(m, 35, openFile) && bind(m, 83, readFile) && bind(m, 109, writeFile) &&
           bind(m, 30, closeFile) && bind(m, 43, findAllFiles) && bind(m, 77, freeBuffer) &&
           bind(m, 39, deleteFile) && bind(m, 96, removeDirectory) &&
           bind(m, 34, createDirectory) && bind(m, 80, connect) && bind(m, 82, disconnect);
  }
};

RapiDevice::RapiDevice() : libraryPath(systemLibraryPath()) {}
RapiDevice::RapiDevice(std::string libraryPath) : libraryPath(std::move(libraryPath)) {}
RapiDevice::~RapiDevice() = default;

DeviceHandle RapiDevice::deviceOpenFile(const DeviceChar* path, std::uint32_t access,
                                        std::uint32_t shareMode, const void* security,
                                        std::uint32_t creation, std::uint32_t attributes,
                                        DeviceHandle templateFile) {
  if (!calls) return invalidDeviceHandle;
  return reinterpret_cast<DeviceHandle>(calls->openFile(wide(path), access, shareMode,
                                                        securityOf(security), creation, attributes,
                                                        remote(templateFile)));
}

bool RapiDevice::deviceReadFile(DeviceHandle file, void* buffer, std::uint32_t size,
                                std::uint32_t* bytesRead, void* overlapped) {
  if (!calls) return false;
  DWORD got = 0;
  const BOOL ok =
      calls->readFile(remote(file), buffer, size, &got, static_cast<LPOVERLAPPED>(overlapped));
  if (bytesRead != nullptr) *bytesRead = got;
  return ok != FALSE;
}

bool RapiDevice::deviceWriteFile(DeviceHandle file, const void* data, std::uint32_t size,
                                 std::uint32_t* bytesWritten, void* overlapped) {
  if (!calls) return false;
  DWORD put = 0;
  const BOOL ok =
      calls->writeFile(remote(file), data, size, &put, static_cast<LPOVERLAPPED>(overlapped));
  if (bytesWritten != nullptr) *bytesWritten = put;
  return ok != FALSE;
}

bool RapiDevice::deviceCloseFile(DeviceHandle file) {
  return calls && calls->closeFile(remote(file)) != FALSE;
}

bool RapiDevice::deviceFindAllFiles(const DeviceChar* pattern, std::uint32_t flags,
                                    std::uint32_t* count, DeviceFindRecord** records) {
  if (!calls) return false;
  DWORD found = 0;
  const BOOL ok = calls->findAllFiles(wide(pattern), flags, &found, records);
  if (count != nullptr) *count = found;
  return ok != FALSE;
}

bool RapiDevice::deviceFreeListing(DeviceFindRecord* records) {
  return calls && SUCCEEDED(calls->freeBuffer(records));
}

bool RapiDevice::deviceDeleteFile(const DeviceChar* path) {
  return calls && calls->deleteFile(wide(path)) != FALSE;
}

bool RapiDevice::deviceRemoveDirectory(const DeviceChar* path) {
  return calls && calls->removeDirectory(wide(path)) != FALSE;
}

bool RapiDevice::deviceCreateDirectory(const DeviceChar* path, const void* security) {
  return calls && calls->createDirectory(wide(path), securityOf(security)) != FALSE;
}

std::int32_t RapiDevice::deviceConnect(DeviceInitRecord* record) {
  if (!calls) {
    if (libraryPath.empty()) return noLibrary;
    // Its own dependencies, too, are looked for in its folder first.
    const HMODULE module = LoadLibraryExA(libraryPath.c_str(), nullptr, systemLibraryLoadFlags());
    if (module == nullptr) return noLibrary;
    auto bound = std::make_unique<Calls>();
    if (!bound->bindAll(module)) {
      // Nothing of it has run but its start-up: it can go.
      FreeLibrary(module);
      return noLibrary;
    }
    // Never freed: the connection may still be open when the process ends,
    // and the library's own threads would run on in unloaded code while the
    // process exits.
    calls = std::move(bound);
  }
  return calls->connect(record);
}

std::int32_t RapiDevice::deviceDisconnect() { return calls ? calls->disconnect() : noLibrary; }

}  // namespace zm
