// Opens the program's window as the program does, and measures with the
// toolkit's own font metrics whether every line of the button and of the
// label fits the room the window's layout gives it, the label's first text
// and each text that the window shows of a run's position, with the widest
// numbers and amounts and the longest module names there can be. Prints each
// widget's widest line and its lines' height against that room; exits 1 when
// anything is cut or a module's name shows as other than its start, 2 without
// a button or a label.
#include <algorithm>
#include <cstdio>
#include <string>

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

// The longest name a module's configuration file can have in the device's
// library ("\\Storage Card\\mods.d\\" before it, ".conf" after it, within
// the device's 259 characters).
constexpr std::size_t longestName = 259 - 21 - 5;

struct Shown {
  const char* what;
  zm::RunPosition position;
};

zm::RunPosition at(zm::Phase phase, std::size_t module, std::size_t modules, std::string name,
                   std::uint64_t bytesSent) {
  zm::RunPosition position;
  position.phase = phase;
  position.module = module;
  position.modules = modules;
  position.name = std::move(name);
  position.bytesSent = bytesSent;
  return position;
}

// The label's text without its line breaks and blanks, where wrapping put them.
std::string unwrapped(const FXString& text) {
  std::string out;
  for (FXint i = 0; i < text.length(); ++i)
    if (text[i] != '\n' && text[i] != ' ') out += text[i];
  return out;
}

// The module's name shows whole, or as a start of it and "...".
bool showsName(FXLabel* label, const std::string& name) {
  const std::string shown = unwrapped(label->getText());
  const std::string whole = unwrapped(name.c_str());
  if (shown.find(whole) != std::string::npos) return true;
  const std::size_t cut = shown.find("...");
  if (cut == std::string::npos) return false;
  const std::size_t begins = shown.find(':') + 1;
  return cut > begins && whole.compare(0, cut - begins, shown, begins, cut - begins) == 0;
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
  bool allFit = fits("button", window, button);
  allFit = fits("label", window, label) && allFit;

  using zm::Phase;
  const std::string wide(longestName, 'W');
  std::string worded;
  while (worded.size() + 10 <= longestName) worded += "Commentary";
  worded.resize(longestName, ' ');
  for (std::size_t blank = 9; blank < worded.size(); blank += 11) worded[blank] = ' ';
  const std::uint64_t mostBytes = 4294967295u;
  const Shown shown[] = {
      {"reading", at(Phase::readingDevice, 0, 0, "", 0)},
      {"waiting", at(Phase::waitingForDownloader, 0, 0, "", 0)},
      {"sending a short name", at(Phase::sending, 9999, 9999, "almanac", mostBytes)},
      {"sending, bytes", at(Phase::sending, 1, 1, "almanac", 1023)},
      {"sending, KB", at(Phase::sending, 1, 1, "almanac", 1048575)},
      {"sending a name of one word", at(Phase::sending, 9999, 9999, wide, mostBytes)},
      {"sending a name of words", at(Phase::sending, 9999, 9999, worded, mostBytes)},
      {"removing a short name", at(Phase::removing, 9999, 9999, "ledger", 0)},
      {"removing a name of one word", at(Phase::removing, 9999, 9999, wide, 0)},
      {"removing a name of words", at(Phase::removing, 9999, 9999, worded, 0)},
      {"cleaning up", at(Phase::cleaningUp, 0, 0, "", 0)},
  };
  for (const Shown& one : shown) {
    window->showPosition(one.position);
    window->layout();
    const std::string what = "label " + std::string(one.what);
    allFit = fits(what.c_str(), window, label) && allFit;
    if (!one.position.name.empty() && !showsName(label, one.position.name)) {
      std::printf("%s: the name shows as: %s\n", what.c_str(), label->getText().text());
      allFit = false;
    }
  }
  return allFit ? 0 : 1;
}
