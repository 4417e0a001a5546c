#pragma once

// What each box tells the user to do next: the remedy of its row of
// transfer/boxes.def, in plain text, in lines no wider than the boxes'.
// Reaches neither the desktop nor the device.

#include <cstddef>
#include <string>

#include "transfer/boxes.h"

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

// The remedy `remedy` of a row as the box shows it: plain and wrapped.
std::string remedyText(const char* remedy);

// What each box shows: its message, with the run's part where it has one,
// then its remedy as a paragraph of its own.
std::string shownText(const Box& box);
std::string shownText(const BoxWithPart& box, const std::string& part);
// The message followed by `note` as a paragraph of its own, when there is
// one, then the remedy.
std::string shownTextWithNote(const Box& box, const std::string& note);

}  // namespace zm
