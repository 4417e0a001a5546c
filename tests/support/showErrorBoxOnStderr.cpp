// Stands in for the error box in unit tests: what the box would show goes to
// stderr as "caption\nmessage\n".
#include <cstdio>

#include "app/ZMInstallMGR.h"

void ZMInstallMGR::showErrorBox(const char* caption, const char* message) {
  std::fprintf(stderr, "%s\n%s\n", caption, message);
  std::fflush(stderr);
}
