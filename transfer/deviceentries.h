#pragma once

// The entries of one device directory, each with its path: what the walk of
// the device, the deletion of an update's stale files and the clearing of a
// folder go through. Reaches the device through DeviceAccess.

#include <functional>

#include "platform/DeviceAccess.h"
#include "transfer/PathBuffer.h"
#include "transfer/handles.h"
#include "transfer/layout.h"

namespace zm {

// The name of a device listing's entry, when it is a name the transfer code
// can use: terminated within its record, and neither "." nor ".." nor holding
// a separator, which a sound device never lists and which would lead a walk
// astray or a deletion outside its folder. Null otherwise.
const DeviceChar* entryName(const DeviceFindRecord& record);

// One entry of a device directory, as DeviceEntries hands it over.
struct DeviceEntry {
  const DeviceChar* name;  // as entryName gives it
  bool isDirectory;
  // The directory's path followed by the name, in the listing's own buffer,
  // which the caller may extend until the next entry; null when it would
  // not fit.
  WidePath* path;
};

// The listing of one device directory, held until its owner goes out of
// scope.
class DeviceEntries {
 public:
  enum class Listed { listed, patternTooLong, failed };

  // Lists the directory `directory` (ending in "\\").
  Listed list(const DeviceChar* directory);

  // The directory listed, ending in "\\", outside forEach.
  const WidePath& directory() const { return pattern.path; }

  // Calls `each` with every entry that entryName takes, in the listing's
  // order, the window served before each entry listed is looked at.
  void forEach(const std::function<void(DeviceEntry&)>& each);

 private:
  DeviceListingPattern pattern;
  DeviceListing listing;
};

}  // namespace zm
