#pragma once

// The mark a run leaves on the device it works on: a small file of the
// tool's own in the root of the library the run writes to, holding the
// run's id, which the run's record keeps. A start that finishes a run that
// broke off reads it back first, so that another device with a library of
// the same layout is never taken for that run's. Reaches the device through
// DeviceAccess, the desktop's random source through platform/Random.h.

#include <string>

#include "platform/DeviceAccess.h"
#include "transfer/PathBuffer.h"

namespace zm {

// The characters of a run's id: 128 random bits in hexadecimal.
constexpr std::size_t runIdLength = 32;

// A new id for this run; a box when the desktop gives no random bytes.
std::string newRunId();

// Writes the mark holding `id` into the library at `root` (ending in "\\";
// empty for a device without a library, whose top the new library goes to),
// in place of any mark there. It is the run's first write to the device: a
// device that cannot take it gets its box with nothing changed on it.
void markDevice(const WidePath& root, const std::string& id);

// True when the library at `root` holds the mark of the run `id`.
bool deviceMarked(const WidePath& root, const std::string& id);

// Deletes the mark from the library at `root`; a box when it stays there.
void unmarkDevice(const WidePath& root);

}  // namespace zm
