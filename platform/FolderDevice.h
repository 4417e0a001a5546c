#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/DeviceAccess.h"
#include "platform/FolderIndex.h"

namespace zm {

// A device whose file system is a local folder: a handheld's storage mounted
// on the desktop, or a copy of one. The folder named by ZMINSTALL_DEVICE at
// connection time stands for the device's top directory "\\".
//
// It behaves as the device's own file system does: names match without
// regard to case, a listing holds only a directory's own entries, and nothing
// outside the folder can be reached. Symbolic links, names holding "\\" and
// names that are not valid UTF-8 are not device entries: they are neither
// listed nor reachable by path.
//
// Writes gather in memory and reach the folder a large piece at a time, as
// the disk's cost per call outweighs the copying; what has gathered is
// written when a write of nothing comes (every upload ends with one), when
// the file is closed, and when the process ends, however it ends.
class FolderDevice : public DeviceAccess {
 public:
  FolderDevice();
  ~FolderDevice() override;

  // Writes out what every open file has gathered.
  void flushWrites();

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
  struct Resolved;
  struct OpenFile;

  // Finds the on-disk path of a device path. With `lastMayBeNew`, a final
  // component that does not exist yet resolves to its would-be path.
  bool resolve(const DeviceChar* path, bool lastMayBeNew, Resolved& out);
  // Makes a change to the resolved entry, kept in the index of its folder.
  bool change(const Resolved& entry, bool adds, const std::function<bool()>& make);
  // The open file behind a handle; null for a handle this device did not give.
  OpenFile* openFile(DeviceHandle file) const;

  std::filesystem::path top;
  bool connected = false;
  std::uint32_t connectionEvent = 0;
  std::set<OpenFile*> openFiles;
  std::set<DeviceFindRecord*> listings;
  // The folders' names while the connection lasts.
  FolderIndex index;
};

}  // namespace zm
