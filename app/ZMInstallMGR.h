#pragma once

#include <fx.h>

#include <initializer_list>

#include "platform/DeviceAccess.h"
#include "transfer/devicefiles.h"
#include "transfer/errors.h"
#include "transfer/text.h"

// The error box of the transfer operations: modal, owned by the window, with
// one OK button.
class WindowErrorBox : public ErrorBox {
 public:
  explicit WindowErrorBox(FXWindow* owner) : owner(owner) {}
  void show(const char* caption, const char* message) override;

 private:
  FXWindow* owner;
};

// The one window: a button that runs the whole install procedure, and a
// label that tells the user what is about to happen. The module-transfer
// operations are members; every error box they show is owned by the window,
// which installs its box when it is made.
class ZMInstallMGR : public FXMainWindow {
  FXDECLARE(ZMInstallMGR)

 protected:
  ZMInstallMGR() {}

 private:
  FXVerticalFrame* contentFrame = nullptr;
  FXButton* installButton = nullptr;
  FXLabel* infoLabel = nullptr;
  WindowErrorBox box{this};

  ZMInstallMGR(const ZMInstallMGR&) = delete;
  ZMInstallMGR& operator=(const ZMInstallMGR&) = delete;

 public:
  enum { ID_INSTALL = FXMainWindow::ID_LAST + 1 };

  explicit ZMInstallMGR(FXApp* app);
  virtual void create();
  virtual ~ZMInstallMGR();

  long onCmdInstall(FXObject* sender, FXSelector selector, void* data);

  // Text helpers.
  const char* findNoCase(const char* haystack, const char* needle);
  char* toNarrow(const DeviceChar* wide);
  DeviceChar* toWide(const char* narrow);

  // Local working library.
  bool localFileExists(const char* path);
  void readDataPath(const DeviceChar* name, NarrowPath& dir);

  // Device file operations.
  // Copies the configuration file `name` of the library at root `library` down.
  void fetchConfFromDevice(const DeviceChar* name, const DeviceChar* library);
  const DeviceChar* locateDeviceLibrary(const DeviceChar* directory);
  void sendFileToDevice(const DeviceChar* localPath, const DeviceChar* devicePath);
  // Sends a configuration file, the file that lists its module on the device:
  // one that cannot be sent whole is deleted again before the error box.
  void sendConfigurationToDevice(const DeviceChar* localPath, const DeviceChar* devicePath);
  void sendFile(const DeviceChar* localPath, const DeviceChar* devicePath, bool withdrawOnFailure);
  void clearDeviceDirectory(const DeviceChar* directory);
  // Removes the module from each library that holds it; its data folder is
  // cleared only when it overlaps none of `inUse`.
  void removeModuleFromDevice(const DeviceChar* name, const DeviceFolders& inUse);

  // Sends one module of the working library, its data files and then its
  // configuration file, to each library that holds it, when its data
  // directory is there to send. Adds the device folders the module uses to
  // `inUse`, whether it was sent or not.
  void sendModule(const char* confName, DeviceFolders& inUse);
  void sendModuleTo(const DeviceChar* library, const DeviceChar* name,
                    const NarrowPath& dataDirectory);

  // Refuses a path, made of these parts, that does not fit its buffer.
  [[noreturn]] void reportPathTooLong(std::initializer_list<const char*> parts);
  [[noreturn]] void reportPathTooLong(std::initializer_list<const DeviceChar*> parts);
};

static_assert(FXMainWindow::ID_LAST == 60, "command identifiers are numbered for FOX 1.6");
static_assert(ZMInstallMGR::ID_INSTALL == 61, "the install command is 61");
