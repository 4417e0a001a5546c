#pragma once

// What each box tells the user to do next: the remedy of its row of
// transfer/boxes.def, in plain text, in lines no wider than the boxes'.
// Reaches neither the desktop nor the device.

#include <cstddef>
#include <string>

namespace zm {

// The widest line the tool writes into a box itself: the widest line of the
// messages it was given.
inline constexpr std::size_t boxWidth = 36;

// `text` in lines of at most `width` characters, broken at its blanks; a
// word longer than that stands on a line of its own.
std::string wrapped(const std::string& text, std::size_t width);

// `path` in lines of at most `width` characters, broken after a separator
// where one is near enough, elsewhere inside a name: its lines joined again
// give the path.
std::string wrappedPath(const std::string& path, std::size_t width);

// The remedy of the row of `caption` whose message `message` begins with,
// plain and wrapped; empty for a box that no row holds.
std::string remedyOf(const char* caption, const char* message);

// What the box shows: `message`, then its remedy as a paragraph of its own.
std::string withRemedy(const char* caption, const char* message);

}  // namespace zm
