// The desktops of Linux have no taskbar progress that the toolkit reaches.
#include "platform/Taskbar.h"

namespace zm {

void showTaskbarProgress(std::uintptr_t, std::uint64_t, std::uint64_t) {}

void clearTaskbarProgress(std::uintptr_t) {}

}  // namespace zm
