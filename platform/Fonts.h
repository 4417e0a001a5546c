// The font the window is drawn in, per platform: one call before the
// toolkit opens its fonts.
#pragma once

namespace zm {

// The window's fixed size was laid out for the Windows font. Has the
// toolkit's default font family resolve to one drawn to the same metrics
// where the platform would choose another; to be called before the
// toolkit opens its fonts.
void preferWindowsFontMetrics();

}  // namespace zm
