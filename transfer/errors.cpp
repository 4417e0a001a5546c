// The installed error box and the ends of a run through it: each box ends
// with what to do next.

#include "transfer/errors.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "transfer/remedies.h"

namespace zm {

namespace {

// Until a box is installed, a failure still says what it is, on standard
// error.
class StandardErrorBox : public ErrorBox {
 public:
  void show(const char* caption, const char* message) override {
    std::fprintf(stderr, "%s\n%s\n", caption, message);
    std::fflush(stderr);
  }
};

StandardErrorBox standardErrorBox;
ErrorBox* installedBox = &standardErrorBox;
// The release registered last; each links to the one before it.
BoxRelease* latestRelease = nullptr;

}  // namespace

ErrorBox& errorBox() { return *installedBox; }

void useErrorBox(ErrorBox& box) { installedBox = &box; }

BoxRelease::BoxRelease(When when, std::function<void()> release)
    : when(when), release(std::move(release)), earlier(latestRelease) {
  if (earlier != nullptr) earlier->later = this;
  latestRelease = this;
}

void BoxRelease::unregister() {
  if (earlier != nullptr) earlier->later = later;
  if (later != nullptr) later->earlier = earlier;
  if (latestRelease == this) latestRelease = earlier;
  earlier = nullptr;
  later = nullptr;
}

void BoxRelease::runAll(When when) {
  std::vector<BoxRelease*> due;
  for (BoxRelease* each = latestRelease; each != nullptr; each = each->earlier)
    if (each->when == when) due.push_back(each);
  // Unregistered first, a release that fails into a box of its own is not
  // run again there.
  for (BoxRelease* each : due) {
    each->unregister();
    each->release();
  }
}

namespace {

[[noreturn]] void show(const char* caption, const std::string& shown) {
  BoxRelease::runAll(BoxRelease::When::beforeBox);
  errorBox().show(caption, shown.c_str());
  BoxRelease::runAll(BoxRelease::When::afterBox);
  std::exit(-1);
}

}  // namespace

void reportError(const Box& box) { show(box.caption, shownText(box)); }

void reportError(const BoxWithPart& box, const std::string& part) {
  show(box.caption, shownText(box, part));
}

void reportErrorWithNote(const Box& box, const std::string& note) {
  show(box.caption, shownTextWithNote(box, note));
}

void reportUnexpectedFailure(const char* what) { reportError(boxes::unexpectedFailure, what); }

}  // namespace zm
