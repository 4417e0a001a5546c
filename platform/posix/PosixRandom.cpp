// The system's random source on POSIX: the kernel's generator, through getrandom.

#include <sys/random.h>

#include <cerrno>

#include "platform/Random.h"

namespace zm {

bool platformRandomBytes(unsigned char* out, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace zm
