#pragma once

// The connection to the device for one run, and the box of an attempt that
// fails. Reaches the device through DeviceAccess, the desktop's wait through
// LocalServices.

#include "transfer/boxes.h"

namespace zm {

// Connects to the device and waits for its answer; the box of the step that
// fails ends the run.
void connectToDevice();

// The error box of a connection attempt that failed, then the end of that
// attempt and of the process with status -1.
[[noreturn]] void reportConnectionFailure(const Box& box);

}  // namespace zm
