// Windows draws the window with its own font, and wine with its own copies
// of the Windows fonts: nothing to prefer.
#include "platform/Fonts.h"

namespace zm {

void preferWindowsFontMetrics() {}

}  // namespace zm
