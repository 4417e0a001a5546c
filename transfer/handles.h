#pragma once

#include <cstdint>

#include "platform/DeviceAccess.h"
#include "platform/LocalServices.h"

// Owners of the handles the transfer code opens: each is given back when its
// owner goes out of scope, or earlier through release().
template <typename Handle, Handle invalid, void (*give)(Handle)>
class Owned {
 public:
  explicit Owned(Handle handle) : handle(handle) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { release(); }

  bool valid() const { return handle != invalid; }
  Handle get() const { return handle; }
  void release() {
    if (handle != invalid) give(handle);
    handle = invalid;
  }

 private:
  Handle handle;
};

inline void closeLocalFile(LocalHandle file) { localServices().closeFile(file); }
inline void closeLocalSearch(LocalHandle search) { localServices().findClose(search); }
inline void closeDeviceFile(DeviceHandle file) { deviceAccess().deviceCloseFile(file); }

using LocalFile = Owned<LocalHandle, invalidLocalHandle, closeLocalFile>;
using LocalSearch = Owned<LocalHandle, invalidLocalHandle, closeLocalSearch>;
using DeviceFile = Owned<DeviceHandle, invalidDeviceHandle, closeDeviceFile>;

// One directory listing of the device, released with deviceFreeListing.
class DeviceListing {
 public:
  DeviceListing() = default;
  DeviceListing(const DeviceListing&) = delete;
  DeviceListing& operator=(const DeviceListing&) = delete;
  ~DeviceListing() {
    if (records != nullptr) deviceAccess().deviceFreeListing(records);
  }

  // False when the device could not list the pattern.
  bool list(const DeviceChar* pattern) {
    return deviceAccess().deviceFindAllFiles(pattern, deviceListingFlags, &count, &records);
  }

  const DeviceFindRecord* begin() const { return records; }
  const DeviceFindRecord* end() const { return records == nullptr ? records : records + count; }

 private:
  DeviceFindRecord* records = nullptr;
  std::uint32_t count = 0;
};
