// The device on Windows: the desktop's remote API library, loaded from the
// system directory alone. Windows only.
#pragma once

#include <memory>
#include <string>

#include "platform/DeviceAccess.h"

namespace zm {

// The handheld reached through the desktop's remote API library, whose calls
// are bound by export ordinal when the connection is first asked for. Without
// the library, or with one that lacks a call, the connection fails and every
// other operation fails as on a device that is not there. Once bound, the
// library stays loaded until the process ends.
class RapiDevice : public DeviceAccess {
 public:
  // The library in the system directory, where the synchronisation software
  // installs it, and only there: a rapi.dll beside the program or in the
  // current directory is never loaded.
  RapiDevice();
  // The library at the full path `libraryPath`.
  explicit RapiDevice(std::string libraryPath);
  ~RapiDevice() override;
  RapiDevice(const RapiDevice&) = delete;
  RapiDevice& operator=(const RapiDevice&) = delete;

  DeviceHandle deviceOpenFile(const DeviceChar* path, std::uint32_t access, std::uint32_t shareMode,
                              const void* security, std::uint32_t creation,
                              std::uint32_t attributes, DeviceHandle templateFile) override;
  bool deviceReadFile(DeviceHandle file, void* buffer, std::uint32_t size, std::uint32_t* bytesRead,
                      void* overlapped) override;
  bool deviceWriteFile(DeviceHandle file, const void* data, std::uint32_t size,
                       std::uint32_t* bytesWritten, void* overlapped) override;
  bool deviceCloseFile(DeviceHandle file) override;
  bool deviceFindAllFiles(const DeviceChar* pattern, std::uint32_t flags, std::uint32_t* count,
                          DeviceFindRecord** records) override;
  bool deviceFreeListing(DeviceFindRecord* records) override;
  bool deviceDeleteFile(const DeviceChar* path) override;
  bool deviceRemoveDirectory(const DeviceChar* path) override;
  bool deviceCreateDirectory(const DeviceChar* path, const void* security) override;
  std::int32_t deviceConnect(DeviceInitRecord* record) override;
  std::int32_t deviceDisconnect() override;

 private:
  struct Calls;

  std::string libraryPath;       // empty for a library that cannot be named
  std::unique_ptr<Calls> calls;  // null until every call is bound
};

}  // namespace zm
