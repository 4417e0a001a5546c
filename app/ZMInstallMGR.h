// The window and the toolkit's side of the transfer code: the main window,
// its error boxes and the service that keeps it drawn while a run holds the
// thread. The one place where the toolkit meets transfer/.
#pragma once

#include <fx.h>

#include <cstdint>
#include <exception>
#include <string>

#include "platform/LocalServices.h"
#include "transfer/devicelibrary.h"
#include "transfer/errors.h"
#include "transfer/folders.h"
#include "transfer/progress.h"

namespace zm {

// The error box of the transfer operations: modal, owned by the window, with
// one OK button.
class WindowErrorBox : public ErrorBox {
 public:
  explicit WindowErrorBox(FXWindow* owner) : owner(owner) {}
  void show(const char* caption, const char* message) override;

 private:
  FXWindow* owner;
};

// The error box before the window installs its own, and after the window has
// gone: owned by the application, or on standard error while that has no
// display or has not made its root window.
class ApplicationErrorBox : public ErrorBox {
 public:
  void show(const char* caption, const char* message) override;
  // The application that owns the boxes from now on; null for none.
  void ownedBy(FXApp* app) { application = app; }

 private:
  FXApp* application = nullptr;
};

// Keeps the window painted and answering the system while the install
// procedure holds the one thread: the toolkit's events are handled as in a
// modal loop without a modal window, which drops every input (the button,
// keys, closing) and handles the rest.
class ToolkitWindowService : public WindowService {
 public:
  explicit ToolkitWindowService(FXApp* application) : application(application) {}
  void serve() override;

 private:
  FXApp* application;
};

// When the window shows the run's position again: at once in a new phase,
// else once `interval` milliseconds have gone since it last did, so that a
// run of many short steps draws no more than some ten times a second.
class UpdateThrottle {
 public:
  static constexpr std::uint64_t interval = 100;
  // True when the position reported at `now` (monotonic milliseconds) is to
  // be shown; it then counts as shown.
  bool due(Phase phase, std::uint64_t now);

 private:
  bool shownAny = false;
  Phase shownPhase = Phase::readingDevice;
  std::uint64_t shownAt = 0;
};

class ZMInstallMGR;

// The run's position in the window, as often as the throttle lets it: the
// window shows it and is served.
class WindowProgress : public Progress {
 public:
  explicit WindowProgress(ZMInstallMGR& window) : window(window) {}
  void update(const RunPosition& position) override;

 private:
  ZMInstallMGR& window;
  UpdateThrottle throttle;
};

// `text` (UTF-8) with its lines broken at blanks so that each is at most
// `width` pixels wide in `font`; a word wider than that is broken between
// its characters.
FXString wrapToWidth(const FXString& text, FXFont& font, FXint width);

// The text of `position` (see progressText) wrapped to `width` pixels in
// `font`, in at most `height` pixels of lines: a module's name too long for
// that is cut, with "...", to as much of its start as leaves room.
FXString fittedText(const RunPosition& position, FXFont& font, FXint width, FXint height);

// The one window: a button that runs the whole install procedure, and a
// label that tells the user what is about to happen. This is where the window
// meets the transfer logic: the window installs its error box when it is
// made, so that every box the transfer operations show is owned by it; it
// holds what the walk found on the device; and its member operations hand
// on to the transfer logic's.
class ZMInstallMGR : public FXMainWindow {
  FXDECLARE(ZMInstallMGR)

 protected:
  ZMInstallMGR() {}

 private:
  FXVerticalFrame* contentFrame = nullptr;
  FXButton* installButton = nullptr;
  FXLabel* infoLabel = nullptr;
  WindowErrorBox box{this};
  ToolkitWindowService service{getApp()};
  WindowProgress progress{*this};
  DeviceLibraries deviceLibraries;

  ZMInstallMGR(const ZMInstallMGR&) = delete;
  ZMInstallMGR& operator=(const ZMInstallMGR&) = delete;

 public:
  enum { ID_INSTALL = FXMainWindow::ID_LAST + 1 };

  explicit ZMInstallMGR(FXApp* app);
  virtual void create();
  virtual ~ZMInstallMGR();

  // The install procedure; it ends the process.
  long onCmdInstall(FXObject* sender, FXSelector selector, void* data);

  // Shows where the run is: the button disabled, the label's text wrapped to
  // its room, the sending's progress on the taskbar button.
  void showPosition(const RunPosition& position);

  // Text helpers.
  const char* findNoCase(const char* haystack, const char* needle);
  char* toNarrow(const DeviceChar* wide);
  DeviceChar* toWide(const char* narrow);

  // Local working library.
  Presence localFileExists(const char* path);
  void readDataPath(const DeviceChar* name, NarrowPath& dir);

  // Device file operations, on the libraries the walk found.
  void fetchConfFromDevice(const DeviceChar* name, const DeviceChar* library);
  const DeviceChar* locateDeviceLibrary(const DeviceChar* directory);
  void sendFileToDevice(const DeviceChar* localPath, const DeviceChar* devicePath);
  void clearDeviceDirectory(const DeviceChar* directory);
  void removeModuleFromDevice(const DeviceChar* name, const DeviceFolders& inUse);
};

// What an exception says of itself, of whichever kind it is.
std::string whatFailed(std::exception_ptr failure);

static_assert(FXMainWindow::ID_LAST == 60, "command identifiers are numbered for FOX 1.6");
static_assert(ZMInstallMGR::ID_INSTALL == 61, "the install command is 61");

}  // namespace zm
