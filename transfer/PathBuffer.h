#pragma once

#include <cstddef>
#include <string>

namespace zm {

// A terminated path in a fixed buffer. Appending what would not fit leaves
// the buffer as it was and reports false: a path is refused, never cut.
template <typename Char, std::size_t Capacity = 260>
class PathBuffer {
 public:
  static constexpr std::size_t capacity = Capacity;

  PathBuffer() { text[0] = 0; }

  bool assign(const Char* part) {
    clear();
    return append(part);
  }

  bool append(const Char* part) { return append(part, std::char_traits<Char>::length(part)); }

  bool append(const Char* part, std::size_t count) {
    if (count >= Capacity - used) return false;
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

 private:
  Char text[Capacity];
  std::size_t used = 0;
};

// Local paths are narrow (the desktop's code page); device paths are wide
// (UTF-16).
using NarrowPath = PathBuffer<char>;
using WidePath = PathBuffer<char16_t>;

}  // namespace zm
