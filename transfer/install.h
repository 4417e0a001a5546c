#pragma once

// The install procedure: one run from the checks before connecting to the
// cleanup of the working library, in the order a user sees it.

#include "transfer/devicelibrary.h"

namespace zm {

// The whole install procedure in the current directory, on the device
// `libraries` describes once the walk has filled it in. It never returns: the
// process ends with status 0 after a complete run, -1 after its error box.
[[noreturn]] void install(DeviceLibraries& libraries);

}  // namespace zm
