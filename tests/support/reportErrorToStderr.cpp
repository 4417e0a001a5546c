// Stands in for the error box in unit tests: what the box would show goes to
// stderr as "caption\nmessage\n", then the process ends as after the box.
#include <cstdio>
#include <cstdlib>

#include "app/ZMInstallMGR.h"

void ZMInstallMGR::reportError(const char* caption, const char* message) {
  std::fprintf(stderr, "%s\n%s\n", caption, message);
  std::fflush(stderr);
  std::exit(-1);
}
