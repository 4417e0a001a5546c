// The main window: its layout, the button's handler, the member operations
// that hand on to the transfer code, the error boxes drawn by the toolkit and
// the window's service while a run waits. It reaches the device only through
// the transfer code.
#include "app/ZMInstallMGR.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <type_traits>

#include "platform/Taskbar.h"
#include "platform/Utf.h"
#include "transfer/datadirectory.h"
#include "transfer/install.h"
#include "transfer/localfiles.h"
#include "transfer/removal.h"
#include "transfer/sending.h"
#include "transfer/text.h"

namespace zm {

// clang-format off
FXDEFMAP(ZMInstallMGR) ZMInstallMGRMap[] = {
  FXMAPFUNC(SEL_COMMAND, ZMInstallMGR::ID_INSTALL, ZMInstallMGR::onCmdInstall),
};
// clang-format on

FXIMPLEMENT(ZMInstallMGR, FXMainWindow, ZMInstallMGRMap, ARRAYNUMBER(ZMInstallMGRMap))

namespace {
const char* const buttonText =
    "&Click to begin installation\n\nOnly press this if your handheld\ndevice is connected "
    "and\nActiveSync is running.\tThis will start the install process.";
const char* const labelText =
    "Please wait while I catalogue\nyour existing modules, and start\nInstallManager.\n\nThis "
    "may take a minute. Then\nplease close InstallManager.\n\nAfterwards, I will need a "
    "few\nminutes to transport the module\nfiles over to your mobile device.";
}  // namespace

ZMInstallMGR::ZMInstallMGR(FXApp* app)
    : FXMainWindow(app, "ZM Manager", nullptr, nullptr, DECOR_ALL, 0, 0, 180, 250, 0, 0, 0, 0, 0,
                   0) {
  contentFrame =
      new FXVerticalFrame(this, FRAME_SUNKEN | LAYOUT_FILL_Y, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4);
  installButton = new FXButton(contentFrame, buttonText, nullptr, this, ID_INSTALL,
                               FRAME_RAISED | FRAME_THICK, 0, 0, 0, 0, 2, 2, 2, 2);
  infoLabel = new FXLabel(contentFrame, labelText, nullptr, LAYOUT_FILL_Y, 0, 0, 0, 0, 2, 2, 2, 2);
  useErrorBox(box);
  useWindowService(&service);
  useProgress(&progress);
}

namespace {
// The toolkit's window identifier as the platform's native handle: a
// pointer on Windows, a number on X11.
template <typename Id>
std::uintptr_t nativeHandle(Id id) {
  if constexpr (std::is_pointer_v<Id>)
    return reinterpret_cast<std::uintptr_t>(id);
  else
    return static_cast<std::uintptr_t>(id);
}
}  // namespace

void ZMInstallMGR::create() {
  FXMainWindow::create();
  useOwnerWindow(nativeHandle(id()));
  show(PLACEMENT_SCREEN);
}

ZMInstallMGR::~ZMInstallMGR() {}

// Whatever the procedure throws ends it here with its box: on Windows an
// exception cannot pass back through the system's dispatch of the message.
long ZMInstallMGR::onCmdInstall(FXObject*, FXSelector, void*) {
  try {
    install(deviceLibraries);
  } catch (...) {
    reportUnexpectedFailure(whatFailed(std::current_exception()).c_str());
  }
}

void ZMInstallMGR::showPosition(const RunPosition& position) {
  installButton->disable();
  // The label's room: the window's width inside the frame's border and
  // padding and its own.
  const FXint room = getWidth() - 2 * contentFrame->getBorderWidth() - contentFrame->getPadLeft() -
                     contentFrame->getPadRight() - 2 * infoLabel->getBorderWidth() -
                     infoLabel->getPadLeft() - infoLabel->getPadRight();
  const FXint high = infoLabel->getHeight() - 2 * infoLabel->getBorderWidth() -
                     infoLabel->getPadTop() - infoLabel->getPadBottom();
  infoLabel->setText(fittedText(position, *infoLabel->getFont(), room, high));
  if (position.phase == Phase::sending)
    showTaskbarProgress(nativeHandle(id()), position.module - 1, position.modules);
  else
    clearTaskbarProgress(nativeHandle(id()));
}

bool UpdateThrottle::due(Phase phase, std::uint64_t now) {
  if (shownAny && phase == shownPhase && now - shownAt < interval) return false;
  shownAny = true;
  shownPhase = phase;
  shownAt = now;
  return true;
}

void WindowProgress::update(const RunPosition& position) {
  if (!throttle.due(position.phase, monotonicMilliseconds())) return;
  window.showPosition(position);
  serveWindow();
}

namespace {

bool fitsIn(const FXString& text, FXFont& font, FXint width) {
  return font.getTextWidth(text.text(), text.length()) <= width;
}

// Breaks `line` (without a line break) into lines that fit, onto `out`.
void wrapLine(const FXString& line, FXFont& font, FXint width, FXString& out) {
  FXString current;
  const FXint words = line.contains(' ') + 1;
  for (FXint w = 0; w < words; ++w) {
    FXString word = line.section(' ', w);
    const FXString longer = current.empty() ? word : current + " " + word;
    if (fitsIn(longer, font, width)) {
      current = longer;
      continue;
    }
    if (!current.empty()) out += current + "\n";
    // The longest start of the word that fits, at least one character.
    while (!fitsIn(word, font, width)) {
      FXint end = word.inc(0);
      while (end < word.length() && fitsIn(word.left(word.inc(end)), font, width))
        end = word.inc(end);
      out += word.left(end) + "\n";
      word = word.right(word.length() - end);
    }
    current = word;
  }
  out += current;
}

}  // namespace

FXString wrapToWidth(const FXString& text, FXFont& font, FXint width) {
  FXString out;
  const FXint lines = text.contains('\n') + 1;
  for (FXint i = 0; i < lines; ++i) {
    if (i > 0) out += "\n";
    wrapLine(text.section('\n', i), font, width, out);
  }
  return out;
}

namespace {

// The text of `position` wrapped to `width`, with the module's name, when it
// has one, cut to its first `kept` characters and "..." when it is cut.
FXString wrappedWithName(const RunPosition& position, const FXString& name, FXint kept,
                         FXFont& font, FXint width) {
  RunPosition nameless = position;
  nameless.name.clear();
  FXString text = toolkitText(progressText(nameless)).c_str();
  FXint at = 0;
  for (FXint i = 0; i < kept; ++i) at = name.inc(at);
  const FXString shown = at < name.length() ? name.left(at) + "..." : name;
  // The name's line is the second.
  text.insert(text.find('\n') + 1, shown);
  return wrapToWidth(text, font, width);
}

bool fitsHigh(const FXString& text, FXFont& font, FXint height) {
  return (text.contains('\n') + 1) * font.getFontHeight() <= height;
}

}  // namespace

FXString fittedText(const RunPosition& position, FXFont& font, FXint width, FXint height) {
  if (position.name.empty())
    return wrapToWidth(toolkitText(progressText(position)).c_str(), font, width);
  const FXString name = toolkitText(position.name).c_str();
  FXint characters = 0;
  for (FXint at = 0; at < name.length(); at = name.inc(at)) ++characters;
  FXString text = wrappedWithName(position, name, characters, font, width);
  if (fitsHigh(text, font, height)) return text;
  // The most characters that fit, found by halving: more never take fewer lines.
  FXint fitting = 0;
  FXint tooMany = characters;
  text = wrappedWithName(position, name, 0, font, width);
  while (tooMany - fitting > 1) {
    const FXint middle = (fitting + tooMany) / 2;
    FXString tried = wrappedWithName(position, name, middle, font, width);
    if (fitsHigh(tried, font, height)) {
      fitting = middle;
      text = tried;
    } else {
      tooMany = middle;
    }
  }
  return text;
}

std::string whatFailed(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (const FXException& exception) {
    return exception.what();
  } catch (...) {
    return "an exception of no known kind";
  }
}

const char* ZMInstallMGR::findNoCase(const char* haystack, const char* needle) {
  return zm::findNoCase(haystack, needle);
}

char* ZMInstallMGR::toNarrow(const DeviceChar* wide) { return zm::toNarrow(wide); }

DeviceChar* ZMInstallMGR::toWide(const char* narrow) { return zm::toWide(narrow); }

Presence ZMInstallMGR::localFileExists(const char* path) { return zm::localFileExists(path); }

void ZMInstallMGR::readDataPath(const DeviceChar* name, NarrowPath& dir) {
  zm::readDataPath(name, dir);
}

void ZMInstallMGR::fetchConfFromDevice(const DeviceChar* name, const DeviceChar* library) {
  zm::fetchConfFromDevice(name, library);
}

const DeviceChar* ZMInstallMGR::locateDeviceLibrary(const DeviceChar* directory) {
  return zm::locateDeviceLibrary(deviceLibraries, directory);
}

void ZMInstallMGR::sendFileToDevice(const DeviceChar* localPath, const DeviceChar* devicePath) {
  zm::sendFileToDevice(localPath, devicePath);
}

void ZMInstallMGR::clearDeviceDirectory(const DeviceChar* directory) {
  zm::clearDeviceDirectory(directory);
}

void ZMInstallMGR::removeModuleFromDevice(const DeviceChar* name, const DeviceFolders& inUse) {
  zm::removeModuleFromDevice(deviceLibraries, name, inUse);
}

void ApplicationErrorBox::show(const char* caption, const char* message) {
  // The toolkit shows a box once it has made its root window, on a display.
  if (application != nullptr && application->getRootWindow()->id() != 0)
    FXMessageBox::error(application, MBOX_OK, toolkitText(caption).c_str(), "%s",
                        toolkitText(message).c_str());
  else
    std::fprintf(stderr, "%s\n%s\n", caption, message);
}
// The toolkit paints what was exposed as the events run out, and flushes
// its drawing to the display on its last look at the queue.
void ToolkitWindowService::serve() { application->runModalWhileEvents(nullptr); }

void WindowErrorBox::show(const char* caption, const char* message) {
  // The message is data: a "%" in it must show as written. Its names are in
  // the desktop's code page, the toolkit reads UTF-8.
  FXMessageBox::error(owner, MBOX_OK, toolkitText(caption).c_str(), "%s",
                      toolkitText(message).c_str());
}

}  // namespace zm
