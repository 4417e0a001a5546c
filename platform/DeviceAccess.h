// The device access layer of our own: the remote file API's calls, handles,
// flags and records as the transfer code uses them, and the choice of the
// device. No platform header: each platform's layer implements it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zm {

// The handheld's file system as the transfer code sees it: the calls of the
// device's remote file API, with their records laid out as that API has them.
// Device paths are UTF-16, absolute, with "\\" as separator.

using DeviceChar = char16_t;
using DeviceHandle = std::intptr_t;
constexpr DeviceHandle invalidDeviceHandle = -1;

constexpr std::size_t deviceNameCapacity = 260;

constexpr std::uint32_t deviceGenericRead = 0x80000000u;
constexpr std::uint32_t deviceGenericWrite = 0x40000000u;
constexpr std::uint32_t deviceShareRead = 1;
constexpr std::uint32_t deviceCreateAlways = 2;
constexpr std::uint32_t deviceOpenExisting = 3;
constexpr std::uint32_t deviceAttributeNormal = 0x80;
constexpr std::uint32_t deviceAttributeDirectory = 0x10;
// What a listing fills in of each entry: its attribute word, its name.
constexpr std::uint32_t deviceListAttributes = 0x01;
constexpr std::uint32_t deviceListName = 0x80;
// Ask a listing for each entry's attribute word and name only.
constexpr std::uint32_t deviceListingFlags = deviceListAttributes | deviceListName;

struct DeviceFindRecord {
  std::uint32_t attributes;
  std::uint8_t unrequested[36];
  DeviceChar name[deviceNameCapacity];
};
static_assert(sizeof(DeviceFindRecord) == 560, "listing records lie 560 bytes apart");
static_assert(offsetof(DeviceFindRecord, attributes) == 0, "attribute word first");
static_assert(offsetof(DeviceFindRecord, name) == 40, "name at byte 40");

struct DeviceInitRecord {
  std::uint32_t size;
  std::uint32_t event;  // signalled when the connection attempt has ended
  std::int32_t result;  // negative: the attempt failed
};
static_assert(sizeof(DeviceInitRecord) == 12, "the connection record is 12 bytes");
static_assert(offsetof(DeviceInitRecord, event) == 4, "event at byte 4");
static_assert(offsetof(DeviceInitRecord, result) == 8, "result at byte 8");

// A record for one connection attempt: the interface wants its size filled in
// and the rest zero.
constexpr DeviceInitRecord connectionRecord() { return {sizeof(DeviceInitRecord), 0, 0}; }

// The names of a library's folders, as the transfer code lays a library out:
// its configuration folder, and its data folder, a library's only beside a
// configuration folder.
struct LibraryFolderNames {
  const DeviceChar* configuration;
  const DeviceChar* data;
};

class DeviceAccess {
 public:
  virtual ~DeviceAccess() = default;

  virtual DeviceHandle deviceOpenFile(const DeviceChar* path, std::uint32_t access,
                                      std::uint32_t shareMode, const void* security,
                                      std::uint32_t creation, std::uint32_t attributes,
                                      DeviceHandle templateFile) = 0;
  virtual bool deviceReadFile(DeviceHandle file, void* buffer, std::uint32_t size,
                              std::uint32_t* bytesRead, void* overlapped) = 0;
  virtual bool deviceWriteFile(DeviceHandle file, const void* data, std::uint32_t size,
                               std::uint32_t* bytesWritten, void* overlapped) = 0;
  virtual bool deviceCloseFile(DeviceHandle file) = 0;
  // The listing holds only the directory's own entries; it is released with
  // deviceFreeListing.
  virtual bool deviceFindAllFiles(const DeviceChar* pattern, std::uint32_t flags,
                                  std::uint32_t* count, DeviceFindRecord** records) = 0;
  virtual bool deviceFreeListing(DeviceFindRecord* records) = 0;
  virtual bool deviceDeleteFile(const DeviceChar* path) = 0;
  virtual bool deviceRemoveDirectory(const DeviceChar* path) = 0;
  virtual bool deviceCreateDirectory(const DeviceChar* path, const void* security) = 0;
  virtual std::int32_t deviceConnect(DeviceInitRecord* record) = 0;
  virtual std::int32_t deviceDisconnect() = 0;

  // Told before a connection: a device that stands in a desktop folder
  // refuses one that is a library's folder or lies in one, where a library
  // of the tool's own would be written into the user's. A device with no
  // such folder has nothing to refuse.
  virtual void nameLibraryFolders(const LibraryFolderNames&) {}

  // Why the last connection failed, for its box; empty where the device
  // tells it another way, or has nothing to tell.
  virtual const char* connectionNote() const { return ""; }
};

// The device the transfer code uses: chosen once at start-up, replaced in tests.
DeviceAccess& deviceAccess();
void useDeviceAccess(DeviceAccess& device);
// The platform's own choice: the folder named by ZMINSTALL_DEVICE when it is
// set, else the platform's native device access.
DeviceAccess& platformDeviceAccess();

}  // namespace zm
