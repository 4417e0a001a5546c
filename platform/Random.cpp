// The choice of the random source; the sources themselves are per platform.

#include "platform/Random.h"

namespace zm {

namespace {
RandomSource installed = nullptr;
}

bool randomBytes(unsigned char* out, std::size_t size) {
  return installed != nullptr ? installed(out, size) : platformRandomBytes(out, size);
}

void useRandomSource(RandomSource source) { installed = source; }

}  // namespace zm
