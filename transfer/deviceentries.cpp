// The listing of a device directory's entries and the guard on their names.

#include "transfer/deviceentries.h"

#include "transfer/progress.h"

namespace zm {

// Walks one device directory: list fills the listing and the path buffer, and forEach then reuses
// that buffer for each entry's path, passing over names that entryName rejects.
const DeviceChar* entryName(const DeviceFindRecord& record) {
  std::size_t length = 0;
  while (length < deviceNameCapacity && record.name[length] != 0) {
    if (isSeparator(record.name[length])) return nullptr;
    ++length;
  }
  // A name that reaches the capacity has no terminator within its record.
  if (length == 0 || length == deviceNameCapacity) return nullptr;
  if (record.name[0] == u'.' && (length == 1 || (length == 2 && record.name[1] == u'.')))
    return nullptr;
  return record.name;
}

DeviceEntries::Listed DeviceEntries::list(const DeviceChar* directory) {
  if (!deviceListingPattern(pattern, directory)) return Listed::patternTooLong;
  const bool listed = listing.list(pattern.path.c_str());
  // Cut back even when the listing failed, so that directory() gives the folder alone.
  pattern.path.truncate(pattern.directoryLength);
  return listed ? Listed::listed : Listed::failed;
}

void DeviceEntries::forEach(const std::function<void(DeviceEntry&)>& each) {
  WidePath& path = pattern.path;
  for (const DeviceFindRecord& record : listing) {
    stillWorking();
    const DeviceChar* name = entryName(record);
    if (name == nullptr) continue;
    // Without this, names would pile up: after "\\a\\one" the entry "two" would become
    // "\\a\\onetwo".
    path.truncate(pattern.directoryLength);
    DeviceEntry entry{name, (record.attributes & deviceAttributeDirectory) != 0,
                      path.append(name) ? &path : nullptr};
    each(entry);
  }
  path.truncate(pattern.directoryLength);
}

}  // namespace zm
