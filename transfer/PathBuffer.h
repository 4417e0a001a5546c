#pragma once

// The fixed path buffers of the transfer code: a path that would not fit is
// refused, never cut. Asks LocalServices only for the current directory's
// length.

#include <cstddef>
#include <string>

#include "platform/LocalServices.h"

namespace zm {

// A terminated path in a fixed buffer. Appending what would not fit leaves
// the buffer as it was and reports false: a path is refused, never cut.
template <typename Char, std::size_t Capacity = 260>
class PathBuffer {
 public:
  static constexpr std::size_t capacity = Capacity;

  PathBuffer() { text[0] = 0; }

  // The longest path the buffer takes.
  std::size_t limit() const { return Capacity - 1 - reserved; }

  bool assign(const Char* part) {
    clear();
    return append(part);
  }

  bool append(const Char* part) { return append(part, std::char_traits<Char>::length(part)); }

  bool append(const Char* part, std::size_t count) {
    if (count > limit() - used) return false;
    std::char_traits<Char>::copy(text + used, part, count);
    used += count;
    text[used] = 0;
    return true;
  }

  void truncate(std::size_t length) {
    if (length < used) {
      used = length;
      text[used] = 0;
    }
  }

  void clear() { truncate(0); }

  const Char* c_str() const { return text; }
  std::size_t length() const { return used; }
  bool empty() const { return used == 0; }

 protected:
  // A buffer that keeps `reservedLength` characters of its capacity for
  // what the system puts in front of its paths.
  explicit PathBuffer(std::size_t reservedLength)
      : reserved(reservedLength < Capacity ? reservedLength : Capacity - 1) {
    text[0] = 0;
  }

 private:
  Char text[Capacity];
  std::size_t used = 0;
  std::size_t reserved = 0;
};

// Local paths are narrow (the desktop's code page) and relative to the
// current directory; where the system counts that directory and a separator
// in front of them against its limit, they have only the room it leaves.
class NarrowPath : public PathBuffer<char> {
 public:
  NarrowPath() : PathBuffer(reserve(localServices().currentDirectoryLength())) {}

 private:
  static std::size_t reserve(std::size_t directoryLength) {
    return directoryLength == 0 ? 0 : directoryLength + 1;
  }
};

// Device paths are wide (UTF-16).
using WidePath = PathBuffer<char16_t>;

}  // namespace zm
