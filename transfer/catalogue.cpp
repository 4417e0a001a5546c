/*
 * Stores data directories under folded names, so that capture and lookup agree whatever the case.
 */
#include "transfer/catalogue.h"

#include "transfer/devicefiles.h"

namespace zm {

void ModulesBefore::capture(const DeviceChar* name) {
  directories.insert_or_assign(folded(name), readDataDirectoryIfNamed(name));
}

const NarrowPath* ModulesBefore::dataDirectoryBefore(const DeviceChar* name) const {
  const auto found = directories.find(folded(name));
  // The pointer leads into the map, so it must not outlive this object.
  return found == directories.end() ? nullptr : found->second.folder();
}

}  // namespace zm
