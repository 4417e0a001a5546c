// Opens the program's window as the program does, and measures with the
// toolkit's own font metrics whether every line of the button and of the
// label fits the room the window's layout gives it. Prints each widget's
// widest line and its lines' height against that room; exits 1 when
// anything is cut, 2 without a button or a label.
#include <algorithm>
#include <cstdio>

#include "app/ZMInstallMGR.h"
#include "platform/Fonts.h"

namespace {

struct Fit {
  int widest = 0;
  int height = 0;
};

// The label's lines as drawn: before the tool tip, without the "&" that marks
// the hot key.
Fit measure(FXLabel* label) {
  FXString text = label->getText().section('\t', 0);
  text.substitute("&", "", false);
  FXFont* font = label->getFont();
  Fit fit;
  const FXint lines = text.contains('\n') + 1;
  for (FXint i = 0; i < lines; ++i) {
    const FXString line = text.section('\n', i);
    const FXint width = font->getTextWidth(line.text(), line.length());
    if (width > fit.widest) fit.widest = width;
  }
  fit.height = lines * font->getFontHeight();
  return fit;
}

// The frame is as wide as its widest line needs, and may reach beyond the
// fixed window: the room is what lies inside the widget's border and padding
// and inside the window. Lines are centred in the widget.
bool fits(const char* what, FXWindow* window, FXLabel* label) {
  const Fit fit = measure(label);
  FXint x = 0;
  FXint y = 0;
  label->getParent()->translateCoordinatesTo(x, y, window, label->getX(), label->getY());
  const FXint border = label->getBorderWidth();
  const FXint left = x + border + label->getPadLeft();
  const FXint top = y + border + label->getPadTop();
  const FXint innerWide =
      label->getWidth() - 2 * border - label->getPadLeft() - label->getPadRight();
  const FXint innerHigh =
      label->getHeight() - 2 * border - label->getPadTop() - label->getPadBottom();
  const FXint roomWide =
      std::min(innerWide, window->getWidth() - left - (innerWide - fit.widest) / 2);
  const FXint roomHigh =
      std::min(innerHigh, window->getHeight() - top - (innerHigh - fit.height) / 2);
  std::printf("%s: font %s at %u, widest line %d of %d, lines %d high of %d\n", what,
              label->getFont()->getActualName().text(), label->getFont()->getActualSize(),
              fit.widest, roomWide, fit.height, roomHigh);
  return fit.widest <= roomWide && fit.height <= roomHigh;
}

}  // namespace

int main(int argc, char* argv[]) {
  zm::preferWindowsFontMetrics();
  FXApp application("ZMInstallMGR", "FoxVersion");
  application.init(argc, argv, true);
  auto* window = new zm::ZMInstallMGR(&application);
  application.create();
  window->layout();

  FXButton* button = nullptr;
  FXLabel* label = nullptr;
  for (FXWindow* frame = window->getFirst(); frame != nullptr; frame = frame->getNext())
    for (FXWindow* child = frame->getFirst(); child != nullptr; child = child->getNext()) {
      if (child->isMemberOf(FXMETACLASS(FXButton)))
        button = static_cast<FXButton*>(child);
      else if (child->isMemberOf(FXMETACLASS(FXLabel)))
        label = static_cast<FXLabel*>(child);
    }
  if (button == nullptr || label == nullptr) return 2;
  const bool buttonFits = fits("button", window, button);
  const bool labelFits = fits("label", window, label);
  return buttonFits && labelFits ? 0 : 1;
}
