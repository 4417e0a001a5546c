// Preloaded into the program under test: the first window the toolkit maps,
// as the main window is shown, throws a C++ exception instead, as a failure
// deep in the toolkit's start would; later maps, the error box's among them,
// go through.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <stdexcept>

extern "C" int XMapWindow(Display* display, Window window) {
  static const auto real =
      reinterpret_cast<int (*)(Display*, Window)>(dlsym(RTLD_NEXT, "XMapWindow"));
  static bool thrown = false;
  if (!thrown) {
    thrown = true;
    throw std::runtime_error("the window could not be shown");
  }
  return real(display, window);
}
