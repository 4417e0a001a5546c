#pragma once

// The window of the whole runs, made once without a display.

#include "app/ZMInstallMGR.h"

namespace zm {

// The window whose install command the whole runs give, made without a display.
ZMInstallMGR& testWindow();

}  // namespace zm
