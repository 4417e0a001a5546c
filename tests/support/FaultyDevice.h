#pragma once

// The folder device with faults on demand, and a log of the calls made to it,
// for the tests that make a device fail where a real one may.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/FolderDevice.h"
#include "tests/support/ErrorBoxOnStderr.h"
#include "tests/support/FaultPlan.h"

namespace zm {

enum class DeviceOp {
  openFile,
  readFile,
  writeFile,
  findAllFiles,
  deleteFile,
  removeDirectory,
  createDirectory,
  connect,
};

// A folder device with faults on demand: an operation fails on its nth call
// or whenever its path holds a text (a write's path is its file's), writes can be made short, reads
// can claim more than was asked, and a listing can be replaced by a chosen one. It logs every call
// that names a path, and the size of every write. Installs itself for the lifetime of the object.
class FaultyDevice : public DeviceAccess, public FaultPlan<DeviceOp>, public KnowsOpenHandles {
 public:
  struct Entry {
    std::u16string name;
    bool directory;
  };

  FaultyDevice();
  ~FaultyDevice() override;

  // Puts on disk what the device has received so far.
  void settle() { real.flushWrites(); }
  void shortenWrites(std::uint32_t by) { writeShortfall = by; }
  // Each read that gives anything reports one byte more than was asked for.
  void overstateReads() { overstate = true; }
  // Listing this pattern (UTF-8) gives these entries instead of the folder's.
  void chooseListing(const std::string& pattern, std::vector<Entry> entries) {
    chosen[pattern] = std::move(entries);
  }
  // Closing a file whose path (UTF-8) holds `text` fails, the file closed all
  // the same, as when the device writes its last only as it closes it.
  void failClosePath(const std::string& text) { failingClose = text; }
  // An open that is to fail makes its file first, as a device may.
  void makeFilesOfFailedOpens() { failedOpensMake = true; }
  // Connecting reports success but never signals the event.
  void neverSignal() { silent = true; }
  // Each disconnection writes "disconnect" to stderr, to show where it falls.
  void announceDisconnects() { announce = true; }

  // "op path" for each call that names a path, in call order.
  const std::vector<std::string>& log() const { return calls; }
  const std::vector<std::uint32_t>& writeSizes() const { return writes; }
  int disconnects() const { return disconnectCount; }
  // The files and listings open, by path and pattern.
  std::vector<std::string> stillOpen() const override;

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
  void nameLibraryFolders(const LibraryFolderNames& library) override;
  std::int32_t deviceDisconnect() override;

 private:
  // Logs the call and tells whether it is to fail.
  bool fails(DeviceOp op, const char* name, const DeviceChar* path);

  FolderDevice real;
  DeviceAccess& previous;
  std::map<std::string, std::vector<Entry>> chosen;
  std::vector<DeviceFindRecord*> chosenListings;
  std::vector<std::string> calls;
  std::vector<std::uint32_t> writes;
  std::map<DeviceHandle, std::string> openPaths;
  std::map<const DeviceFindRecord*, std::string> openListings;  // by pattern
  std::string failingClose;
  bool failedOpensMake = false;
  std::uint32_t writeShortfall = 0;
  bool overstate = false;
  bool silent = false;
  bool announce = false;
  int disconnectCount = 0;
};

}  // namespace zm
