#pragma once

#include "app/ZMInstallMGR.h"

namespace zm {

// The window whose install command the whole runs give, made without a display.
ZMInstallMGR& testWindow();

}  // namespace zm
