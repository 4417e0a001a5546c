#pragma once

// The toolkit's button constructor as the preloaded test tools take its
// place: its mangled name, its type, and the declaration that gives a
// function of the tools that name. A tool defines constructButton and finds
// the toolkit's own with dlsym(RTLD_NEXT, BUTTON_CONSTRUCTOR).
#include <fx.h>

#define BUTTON_CONSTRUCTOR \
  "_ZN2FX8FXButtonC1EPNS_11FXCompositeERKNS_8FXStringEPNS_6FXIconEPNS_8FXObjectEjjiiiiiiii"

using ButtonConstructor = void (*)(void*, FX::FXComposite*, const FX::FXString&, FX::FXIcon*,
                                   FX::FXObject*, FX::FXSelector, FX::FXuint, FX::FXint, FX::FXint,
                                   FX::FXint, FX::FXint, FX::FXint, FX::FXint, FX::FXint,
                                   FX::FXint);

extern "C" void constructButton(void* self, FX::FXComposite* parent, const FX::FXString& text,
                                FX::FXIcon* icon, FX::FXObject* target, FX::FXSelector selector,
                                FX::FXuint options, FX::FXint x, FX::FXint y, FX::FXint w,
                                FX::FXint h, FX::FXint pl, FX::FXint pr, FX::FXint pt,
                                FX::FXint pb) __asm__(BUTTON_CONSTRUCTOR);
