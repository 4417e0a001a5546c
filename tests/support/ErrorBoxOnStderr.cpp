// The stand-in error box: a box's caption and message, on stderr.
#include "tests/support/ErrorBoxOnStderr.h"

#include <cstdio>

namespace zm {

void ErrorBoxOnStderr::show(const char* caption, const char* message) {
  std::fprintf(stderr, "%s\n%s\n", caption, message);
  std::fflush(stderr);
}

}  // namespace zm
