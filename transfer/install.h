#pragma once

#include "transfer/devicefiles.h"

namespace zm {

// The whole install procedure in the current directory, on the device
// `libraries` describes once the walk has filled it in. It never returns: the
// process ends with status 0 after a complete run, -1 after its error box.
[[noreturn]] void install(DeviceLibraries& libraries);

// Sends one module of the working library, its data files and then its
// configuration file, to each library that holds it, when its data
// directory is there to send. Adds the device folders the module uses to
// `inUse`, whether it was sent or not.
void sendModule(const DeviceLibraries& libraries, const char* confName, DeviceFolders& inUse);

}  // namespace zm
