#pragma once

#include "platform/DeviceAccess.h"
#include "transfer/PathBuffer.h"

// Local paths are narrow (the desktop's code page); device paths are wide.
using NarrowPath = PathBuffer<char>;
using WidePath = PathBuffer<DeviceChar>;

// The converters' results: each holds the latest result of its converter
// until the next call of that same converter replaces it.
extern char* narrowBuffer;
extern DeviceChar* wideBuffer;

// Appends the narrow form of `wide` to `path`, leaving the shared buffers
// alone. False, and `path` unchanged, when the result would not fit.
bool appendNarrow(NarrowPath& path, const DeviceChar* wide);

// True when the text converts to the other form and back unchanged. A name
// that does not, in the current locale, would turn into another name on the
// way: the transfer code passes such names over rather than confuse them.
bool convertsFaithfully(const DeviceChar* wide);
bool convertsFaithfully(const char* narrow);

// The upper-case form of one letter, for telling names equal without regard
// to case the same way on every platform and in every locale: ASCII and the
// letters of the Latin, Greek and Cyrillic single-byte code pages.
char16_t foldCase(char16_t c);
bool equalNoCase(const DeviceChar* a, const DeviceChar* b);
