// The whole runs' window: the program's own, made without a display.
#include "tests/support/TestWindow.h"

namespace zm {

namespace {
class TestWindow : public ZMInstallMGR {};
}  // namespace

ZMInstallMGR& testWindow() {
  // Never destroyed: a window without an application must not run its destructor.
  static ZMInstallMGR* window = new TestWindow;
  return *window;
}

}  // namespace zm
