#pragma once

// The owners of the handles that the transfer code opens on the desktop and
// on the device, each given back through LocalServices or DeviceAccess.

#include <cstdint>
#include <functional>
#include <type_traits>

#include "platform/DeviceAccess.h"
#include "platform/LocalServices.h"
#include "transfer/errors.h"

namespace zm {

// Whether an error box finds a handle given back (the rule) or still held.
enum class AtBox { given, held };

// Owners of the handles the transfer code opens: each is given back when its
// owner goes out of scope, before an error box while it lives, or earlier
// through close() where the order matters: a device file is closed before it
// is deleted, a search before its directory is removed.
template <typename Handle, Handle invalid, void (*give)(Handle), AtBox atBox = AtBox::given>
class Owned {
 public:
  explicit Owned(Handle handle) : handle(handle) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { close(); }

  bool valid() const { return handle != invalid; }
  Handle get() const { return handle; }
  void close() {
    if (handle != invalid) give(handle);
    handle = invalid;
  }
  // Hands the handle over to a call that gives it back itself; the owner then
  // holds none.
  Handle release() {
    const Handle given = handle;
    handle = invalid;
    return given;
  }

 private:
  // Holds nothing the box would take.
  struct NoRelease {
    explicit NoRelease(const std::function<void()>&) {}
  };

  Handle handle;
  std::conditional_t<atBox == AtBox::given, BoxRelease, NoRelease> beforeBox{[this] { close(); }};
};

// A file the run reads, or one whose writing already failed: nothing to lose.
inline void closeLocalFile(LocalHandle file) { localServices().closeFile(file); }
inline void closeDeviceFile(DeviceHandle file) { deviceAccess().deviceCloseFile(file); }

using LocalFile = Owned<LocalHandle, invalidLocalHandle, closeLocalFile>;
using DeviceFile = Owned<DeviceHandle, invalidDeviceHandle, closeDeviceFile>;
// A file the user's answer to a box must still find held.
using HeldLocalFile = Owned<LocalHandle, invalidLocalHandle, closeLocalFile, AtBox::held>;

// Closes a file the run wrote; false when the system may have left it cut
// short (a full disk, a network drive gone), never then to be put in place.
inline bool closeWrittenFile(LocalFile& file) { return localServices().closeFile(file.release()); }

// One search of a local directory, given back with findClose when its owner
// goes out of scope, before an error box, or earlier through close(). Iterating over it gives
// the first entry and then each next one, until there are no more or a step
// of the search fails; failed() tells which of the two ended it.
class LocalSearch {
 public:
  class Iterator {
   public:
    explicit Iterator(LocalSearch* search) : search(search) {}
    const LocalFindData& operator*() const { return search->entry; }
    Iterator& operator++() {
      if (!search->step()) search = nullptr;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return search != other.search; }

   private:
    LocalSearch* search;  // null at the end
  };

  LocalSearch() = default;
  LocalSearch(const LocalSearch&) = delete;
  LocalSearch& operator=(const LocalSearch&) = delete;
  ~LocalSearch() { close(); }

  // False when the search cannot start: nothing matches the pattern, or its
  // directory cannot be searched.
  bool start(const char* pattern) {
    handle = localServices().findFirstFile(pattern, entry);
    return handle != invalidLocalHandle;
  }

  Iterator begin() { return Iterator(handle == invalidLocalHandle ? nullptr : this); }
  Iterator end() { return Iterator(nullptr); }
  // True when a step of the search failed before the last entry.
  bool failed() const { return stepFailed; }

  void close() {
    if (handle != invalidLocalHandle) localServices().findClose(handle);
    handle = invalidLocalHandle;
  }

 private:
  // Moves to the next entry; false when there is none.
  bool step() {
    const FindStep next = localServices().findNextFile(handle, entry);
    stepFailed = next == FindStep::failed;
    return next == FindStep::found;
  }

  LocalHandle handle = invalidLocalHandle;
  LocalFindData entry{};
  bool stepFailed = false;
  BoxRelease beforeBox{[this] { close(); }};
};

// One directory listing of the device, released with deviceFreeListing when
// its owner goes out of scope or before an error box.
class DeviceListing {
 public:
  DeviceListing() = default;
  DeviceListing(const DeviceListing&) = delete;
  DeviceListing& operator=(const DeviceListing&) = delete;
  ~DeviceListing() { free(); }

  // False when the device could not list the pattern.
  bool list(const DeviceChar* pattern) {
    return deviceAccess().deviceFindAllFiles(pattern, deviceListingFlags, &count, &records);
  }

  const DeviceFindRecord* begin() const { return records; }
  const DeviceFindRecord* end() const { return records == nullptr ? records : records + count; }

 private:
  void free() {
    if (records != nullptr) deviceAccess().deviceFreeListing(records);
    records = nullptr;
    count = 0;
  }

  DeviceFindRecord* records = nullptr;
  std::uint32_t count = 0;
  BoxRelease beforeBox{[this] { free(); }};
};

}  // namespace zm
