#pragma once

// The progress that the program's taskbar button shows, where the system
// has one for it (Windows 7 and later); elsewhere, and where the system's
// interface is missing, nothing happens and nothing fails.

#include <cstdint>

namespace zm {

// `done` of `total` on the button of the window `window` (its native handle).
void showTaskbarProgress(std::uintptr_t window, std::uint64_t done, std::uint64_t total);
// No progress on the button.
void clearTaskbarProgress(std::uintptr_t window);

}  // namespace zm
