// The stand-in error box: a box's caption and message, on stderr.
#include "tests/support/ErrorBoxOnStderr.h"

#include <algorithm>
#include <cstdio>

namespace zm {

namespace {

std::vector<const KnowsOpenHandles*>& knowing() {
  static std::vector<const KnowsOpenHandles*> standIns;
  return standIns;
}

}  // namespace

KnowsOpenHandles::KnowsOpenHandles() { knowing().push_back(this); }

KnowsOpenHandles::~KnowsOpenHandles() {
  auto& standIns = knowing();
  standIns.erase(std::remove(standIns.begin(), standIns.end(), this), standIns.end());
}

void ErrorBoxOnStderr::show(const char* caption, const char* message) {
  std::fprintf(stderr, "%s\n%s\n", caption, message);
  for (const KnowsOpenHandles* standIn : knowing())
    for (const std::string& open : standIn->stillOpen())
      std::fprintf(stderr, "still open: %s\n", open.c_str());
  std::fflush(stderr);
}

}  // namespace zm
