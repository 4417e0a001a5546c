#pragma once

#include <map>
#include <string>

#include "platform/DeviceAccess.h"
#include "transfer/locallibrary.h"

namespace zm {

// What each module of the working library was before the download program
// ran: read from the configuration files copied down from the device, and
// kept in memory for the run, since the download program replaces them.
class ModulesBefore {
 public:
  // Reads what the local configuration file `name` says now. A name equal
  // to one read before without regard to case is the same module.
  void capture(const DeviceChar* name);

  // The data directory module `name` (in any case) had before; null for a
  // module new to the device, and for one whose directory was refused.
  const NarrowPath* dataDirectoryBefore(const DeviceChar* name) const;

 private:
  std::map<std::u16string, DataDirectory> directories;  // by folded name
};

}  // namespace zm
