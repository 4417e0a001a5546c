#pragma once

#include "transfer/text.h"

// The device folder that holds the library's mods.d, ending in "\\"; empty
// until a library has been found.
extern WidePath deviceLibraryRoot;
