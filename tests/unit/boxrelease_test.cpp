// What an error box must not outlive is given back before it, the latest
// first, and what the user's answer must find held stays held: the marker's
// lock through the box, a connection until after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/LocalServices.h"
#include "tests/support/ErrorBoxOnStderr.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/workinglibrary.h"

using namespace zm;
using ::testing::ExitedWithCode;

namespace {

void say(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::fflush(stderr);
}

// Tells only that it was shown, between the releases.
class BoxSaysShown : public ErrorBox {
 public:
  void show(const char*, const char*) override { say("box"); }
};

TEST(BoxRelease, TheLatestFirstBeforeTheBoxThoseForAfterItAfterAndNoneGoneOutOfScope) {
  EXPECT_EXIT(
      {
        BoxSaysShown box;
        useErrorBox(box);
        const BoxRelease first([] { say("first"); });
        {
          const BoxRelease gone([] { say("gone"); });
        }
        const BoxRelease afterFirst(BoxRelease::When::afterBox, [] { say("after first"); });
        const BoxRelease second([] { say("second"); });
        const BoxRelease afterSecond(BoxRelease::When::afterBox, [] { say("after second"); });
        reportError(boxes::cannotWritePc);
      },
      ExitedWithCode(errorExitStatus), "^second\nfirst\nbox\nafter second\nafter first\n$");
}

// The test box, then what a second copy of the tool finds of the marker
// while the box is up.
class BoxTriesTheMarker : public ErrorBoxOnStderr {
 public:
  void show(const char* caption, const char* message) override {
    ErrorBoxOnStderr::show(caption, message);
    LocalHandle second = invalidLocalHandle;
    const Locking found = platformLocalServices().lockFile(layout::markerPath.c_str(), second);
    say(found == Locking::held ? "the marker: held" : "the marker: free");
  }
};

class BoxOverHandles : public ::testing::Test {
 protected:
  BoxOverHandles() {
    std::filesystem::create_directories("modules");
    writeFile("mods.d/a.conf", "DataPath=./modules/a/\n");
  }
  InTempDir here;
  FaultyLocalServices local;
};

// A file and a search are closed, as the test box reports, and the marker
// stays locked against a second copy.
TEST_F(BoxOverHandles, ClosesFilesAndSearchesAndKeepsTheMarkersLock) {
  std::string expected = boxOnStderr(boxes::firstCatalogue);
  expected.pop_back();
  EXPECT_EXIT(
      {
        BoxTriesTheMarker box;
        useErrorBox(box);
        MarkerLock marker;
        marker.take();
        const LocalFile file(localServices().openForReading("mods.d/a.conf"));
        LocalSearch search;
        if (!file.valid() || !search.start(layout::cataloguePattern.c_str())) std::exit(3);
        reportError(boxes::firstCatalogue);
      },
      ExitedWithCode(errorExitStatus), expected + "the marker: held\n$");
}

}  // namespace
