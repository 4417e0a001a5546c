// Preloaded into the program under test: records the text of every label the
// toolkit makes (an error box shows its message in one) and of every button,
// as "button: " and its text, in the file named by ZM_LABEL_LOG, each text
// followed by a line "--", then makes the label or button as usual. Each text
// given to a label later is recorded as "shown, button enabled: " or "shown,
// button disabled: " and the text, as the first button beside the label is
// at that moment, then set as usual.
#include <dlfcn.h>
#include <fx.h>

#include <cstdio>
#include <cstdlib>

#define LABEL_CONSTRUCTOR "_ZN2FX7FXLabelC1EPNS_11FXCompositeERKNS_8FXStringEPNS_6FXIconEjiiiiiiii"
#define LABEL_SET_TEXT "_ZN2FX7FXLabel7setTextERKNS_8FXStringE"

#include "buttonconstructor.h"

namespace {

// Without the variable, or when the file cannot be opened, the text is dropped and the program
// carries on. Opening in append mode and closing each time keeps earlier texts and gets each one
// to the file even if the program ends abruptly later.
void record(const char* prefix, const FX::FXString& text) {
  if (const char* path = std::getenv("ZM_LABEL_LOG")) {
    if (std::FILE* log = std::fopen(path, "a")) {
      std::fprintf(log, "%s%s\n--\n", prefix, text.text());
      std::fclose(log);
    }
  }
}

}  // namespace

using Constructor = void (*)(void*, FX::FXComposite*, const FX::FXString&, FX::FXIcon*, FX::FXuint,
                             FX::FXint, FX::FXint, FX::FXint, FX::FXint, FX::FXint, FX::FXint,
                             FX::FXint, FX::FXint);

// The assembler name is set on a separate declaration because GCC does not accept one on a
// definition. It makes this function take the constructor's place when the library is preloaded;
// `self` receives the hidden `this` pointer.
extern "C" void constructLabel(void* self, FX::FXComposite* parent, const FX::FXString& text,
                               FX::FXIcon* icon, FX::FXuint options, FX::FXint x, FX::FXint y,
                               FX::FXint w, FX::FXint h, FX::FXint pl, FX::FXint pr, FX::FXint pt,
                               FX::FXint pb) __asm__(LABEL_CONSTRUCTOR);

extern "C" void constructLabel(void* self, FX::FXComposite* parent, const FX::FXString& text,
                               FX::FXIcon* icon, FX::FXuint options, FX::FXint x, FX::FXint y,
                               FX::FXint w, FX::FXint h, FX::FXint pl, FX::FXint pr, FX::FXint pt,
                               FX::FXint pb) {
  record("", text);
  // RTLD_NEXT searches the libraries after this one; a default lookup could find this very
  // function and recurse. The static keeps the address, so the search runs once.
  static const auto real = reinterpret_cast<Constructor>(dlsym(RTLD_NEXT, LABEL_CONSTRUCTOR));
  real(self, parent, text, icon, options, x, y, w, h, pl, pr, pt, pb);
}

// The order of the parameters must follow the constructor's own, with target and selector ahead of
// the options, since the arguments arrive by position. The text is the one given at construction;
// later changes to it do not pass through here.
extern "C" void constructButton(void* self, FX::FXComposite* parent, const FX::FXString& text,
                                FX::FXIcon* icon, FX::FXObject* target, FX::FXSelector selector,
                                FX::FXuint options, FX::FXint x, FX::FXint y, FX::FXint w,
                                FX::FXint h, FX::FXint pl, FX::FXint pr, FX::FXint pt,
                                FX::FXint pb) {
  record("button: ", text);
  static const auto real =
      reinterpret_cast<ButtonConstructor>(dlsym(RTLD_NEXT, BUTTON_CONSTRUCTOR));
  real(self, parent, text, icon, target, selector, options, x, y, w, h, pl, pr, pt, pb);
}

using SetText = void (*)(FX::FXLabel*, const FX::FXString&);

extern "C" void setLabelText(FX::FXLabel* self, const FX::FXString& text) __asm__(LABEL_SET_TEXT);

extern "C" void setLabelText(FX::FXLabel* self, const FX::FXString& text) {
  FX::FXWindow* button = self->getParent()->getFirst();
  while (button != nullptr && !button->isMemberOf(FXMETACLASS(FX::FXButton)))
    button = button->getNext();
  if (button != nullptr)
    record(button->isEnabled() ? "shown, button enabled: " : "shown, button disabled: ", text);
  static const auto real = reinterpret_cast<SetText>(dlsym(RTLD_NEXT, LABEL_SET_TEXT));
  real(self, text);
}
