#pragma once

// Text helpers of the transfer code: the search without regard to case and
// the conversions between the desktop's code page and the device's UTF-16.
// Converts through the platform's code page functions (platform/Utf.h) alone.

#include "platform/DeviceAccess.h"
#include "transfer/PathBuffer.h"

namespace zm {

// The first occurrence of `needle` in `haystack`, letters compared without
// regard to case as the current locale has them; null when there is none.
const char* findNoCase(const char* haystack, const char* needle);

// The narrow form of a wide text and the wide form of a narrow one, in the
// desktop's code page (on Windows the ANSI code page of the narrow file
// calls, elsewhere the current locale); a character the other form cannot
// hold exactly, and each byte of an invalid sequence, becomes "?".
char* toNarrow(const DeviceChar* wide);
DeviceChar* toWide(const char* narrow);

// The converters' results: each holds the latest result of its converter
// until the next call of that same converter replaces it.
extern char* narrowBuffer;
extern DeviceChar* wideBuffer;

// Appends the narrow form of `wide` to `path`, leaving the shared buffers
// alone. False, and `path` unchanged, when the result would not fit.
bool appendNarrow(NarrowPath& path, const DeviceChar* wide);

// True when the text converts to the other form and back unchanged, no
// character replaced. A name that does not, in the desktop's code page,
// would turn into another name on the way: the transfer code passes such
// names over rather than confuse them.
bool convertsFaithfully(const DeviceChar* wide);
bool convertsFaithfully(const char* narrow);

}  // namespace zm
