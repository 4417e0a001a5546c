#pragma once

// The text that names the download program a run started, as the working
// library's marker holds it: one line, the program's process id and its
// start time in decimal, a blank between. Pure computation on text.

#include <cstddef>
#include <string>

#include "platform/LocalServices.h"

namespace zm {

// The most a whole identity takes: two numbers of twenty digits, the blank
// and the line's end.
constexpr std::size_t identityCapacity = 42;

std::string identityText(const ProcessIdentity& identity);

// Reads the `length` bytes at `text` as an identity; false for anything but
// one whole identity line, nothing before or after it.
bool readIdentity(const char* text, std::size_t length, ProcessIdentity& identity);

}  // namespace zm
