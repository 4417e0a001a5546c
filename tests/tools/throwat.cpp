// Preloaded into the program under test: the toolkit fails at one point of
// the program's life, named by ZM_THROW_AT, by throwing a C++ exception
// whose text holds "%" (a format would read it as one):
//   open-display   as the display is opened, before the toolkit has one
//   make-toolkit   as the toolkit makes its cursors, with a display but no root window
//   first-button   as the main window makes its button, before the window is whole
//   close-display  as the display is closed, after the window has gone
// Each point throws once; every other call goes through.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fx.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "buttonconstructor.h"

namespace {

// Throws the first time the program reaches `point`, when it is the one named.
void failOnceAt(const char* point) {
  static bool thrown = false;
  const char* named = std::getenv("ZM_THROW_AT");
  if (thrown || named == nullptr || std::strcmp(named, point) != 0) return;
  thrown = true;
  throw std::runtime_error(std::string("the toolkit failed at ") + point + ", 100%s%n%d%% done");
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" Display* XOpenDisplay(const char* name) {
  static const auto real = next<Display* (*)(const char*)>("XOpenDisplay");
  failOnceAt("open-display");
  return real(name);
}

extern "C" Cursor XCreateFontCursor(Display* display, unsigned int shape) {
  static const auto real = next<Cursor (*)(Display*, unsigned int)>("XCreateFontCursor");
  failOnceAt("make-toolkit");
  return real(display, shape);
}

extern "C" int XCloseDisplay(Display* display) {
  static const auto real = next<int (*)(Display*)>("XCloseDisplay");
  failOnceAt("close-display");
  return real(display);
}

extern "C" void constructButton(void* self, FX::FXComposite* parent, const FX::FXString& text,
                                FX::FXIcon* icon, FX::FXObject* target, FX::FXSelector selector,
                                FX::FXuint options, FX::FXint x, FX::FXint y, FX::FXint w,
                                FX::FXint h, FX::FXint pl, FX::FXint pr, FX::FXint pt,
                                FX::FXint pb) {
  static const auto real = next<ButtonConstructor>(BUTTON_CONSTRUCTOR);
  failOnceAt("first-button");
  real(self, parent, text, icon, target, selector, options, x, y, w, h, pl, pr, pt, pb);
}
