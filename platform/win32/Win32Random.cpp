// The system's random source on Windows: RtlGenRandom (advapi32's
// SystemFunction036), there since XP and always taken from the system directory.

#include <windows.h>
// After windows.h, whose types it uses.
#include <ntsecapi.h>

#include "platform/Random.h"

namespace zm {

bool platformRandomBytes(unsigned char* out, std::size_t size) {
  return RtlGenRandom(out, static_cast<ULONG>(size)) != FALSE;
}

}  // namespace zm
