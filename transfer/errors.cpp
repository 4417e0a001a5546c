// The installed error box and the ends of a run through it: each box ends
// with what to do next.

#include "transfer/errors.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "transfer/messages.h"
#include "transfer/remedies.h"

namespace zm {

namespace {

ErrorBox* installedBox = nullptr;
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
  for (BoxRelease* release = latestRelease; release != nullptr; release = release->earlier)
    if (release->when == when) due.push_back(release);
  // Unregistered first, a release that fails into a box of its own is not
  // run again there.
  for (BoxRelease* release : due) {
    release->unregister();
    release->release();
  }
}

void reportError(const char* caption, const char* message) {
  const std::string shown = withRemedy(caption, message);
  BoxRelease::runAll(BoxRelease::When::beforeBox);
  errorBox().show(caption, shown.c_str());
  BoxRelease::runAll(BoxRelease::When::afterBox);
  std::exit(-1);
}

void reportUnexpectedFailure(const char* what) {
  std::string message = messages::unexpectedFailure;
  message += what;
  reportError(messages::processFailed, message.c_str());
}

}  // namespace zm
