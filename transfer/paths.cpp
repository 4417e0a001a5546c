// The refusal of a path too long for its buffer, and the appending that
// refuses. Shows its box through the installed error box.

#include "transfer/paths.h"

#include <string>

#include "transfer/boxes.h"
#include "transfer/errors.h"
#include "transfer/text.h"

namespace zm {

namespace {

[[noreturn]] void refusePath(const std::string& path) { reportError(boxes::pathTooLong, path); }

// The narrow form of a part, as the box shows it.
const char* shown(const char* part) { return part; }
const char* shown(const char16_t* part) { return toNarrow(part); }

template <typename Part>
std::string joined(std::initializer_list<const Part*> parts) {
  std::string text;
  for (const Part* part : parts) text += shown(part);
  return text;
}

bool appendConverted(NarrowPath& path, const char* part) { return path.append(part); }
bool appendConverted(NarrowPath& path, const char16_t* part) { return appendNarrow(path, part); }
bool appendConverted(WidePath& path, const char* part) { return path.append(toWide(part)); }
bool appendConverted(WidePath& path, const char16_t* part) { return path.append(part); }

template <typename Path, typename Part>
void appendParts(Path& path, std::initializer_list<const Part*> parts) {
  const std::size_t before = path.length();
  for (const Part* part : parts) {
    if (appendConverted(path, part)) continue;
    path.truncate(before);
    // Each narrow form is kept before the next is made: toNarrow reuses its buffer.
    std::string text = shown(path.c_str());
    text += joined(parts);
    refusePath(text);
  }
}

}  // namespace

void reportPathTooLong(std::initializer_list<const char*> parts) { refusePath(joined(parts)); }

void reportPathTooLong(std::initializer_list<const char16_t*> parts) { refusePath(joined(parts)); }

void appendOrRefuse(NarrowPath& path, std::initializer_list<const char*> parts) {
  appendParts(path, parts);
}

void appendOrRefuse(NarrowPath& path, std::initializer_list<const char16_t*> parts) {
  appendParts(path, parts);
}

void appendOrRefuse(WidePath& path, std::initializer_list<const char*> parts) {
  appendParts(path, parts);
}

void appendOrRefuse(WidePath& path, std::initializer_list<const char16_t*> parts) {
  appendParts(path, parts);
}

}  // namespace zm
