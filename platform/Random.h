// The desktop's source of random bytes, for the id that tells the device a
// run works on from any other. Each platform's layer gives its own; tests
// install another to choose the ids.
#pragma once

#include <cstddef>

namespace zm {

// Fills `out` with `size` random bytes; false when the source gave none.
using RandomSource = bool (*)(unsigned char* out, std::size_t size);

// The installed source: the platform's own unless a test installed another.
bool randomBytes(unsigned char* out, std::size_t size);
// Installs `source`; nullptr puts the platform's own back.
void useRandomSource(RandomSource source);
// The platform's own source: the system's cryptographic generator.
bool platformRandomBytes(unsigned char* out, std::size_t size);

}  // namespace zm
