#pragma once

// Joining paths in their fixed buffers: a path that would not fit is refused
// with its box, never cut. Uses the error box and the text conversions.

#include <initializer_list>

#include "transfer/PathBuffer.h"

namespace zm {

// Refuses a path, made of these parts, that does not fit its buffer.
[[noreturn]] void reportPathTooLong(std::initializer_list<const char*> parts);
[[noreturn]] void reportPathTooLong(std::initializer_list<const char16_t*> parts);

// Appends `parts`, each converted to the path's width, to `path`; refuses the
// path, with what it held before and the parts, when they do not all fit.
void appendOrRefuse(NarrowPath& path, std::initializer_list<const char*> parts);
void appendOrRefuse(NarrowPath& path, std::initializer_list<const char16_t*> parts);
void appendOrRefuse(WidePath& path, std::initializer_list<const char*> parts);
void appendOrRefuse(WidePath& path, std::initializer_list<const char16_t*> parts);

}  // namespace zm
