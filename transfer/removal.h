#pragma once

// Removing from the device the modules that the download program removed:
// their data folders, where no module left uses them, and their
// configuration files. Reaches the device through DeviceAccess alone.

#include <string>

#include "platform/DeviceAccess.h"
#include "transfer/devicelibrary.h"
#include "transfer/folders.h"

namespace zm {

// The module's name as the user reads it: its configuration file's name
// without the suffix, in the desktop's code page.
std::string moduleNameOf(const DeviceChar* confName);

// Deletes the files directly in a device directory (ending in "\\"), then
// the directory itself, which the device refuses while folders are left in
// it: best effort, as every deletion on the device.
void clearDeviceDirectory(const DeviceChar* directory);

// Removes the module from each library that holds it: each data folder it
// may have there (the one its device configuration named before the download
// program, and the one its configuration in the working library named), as
// the device's folders tell a DataPath without its closing separator, is
// cleared only when it overlaps none of `inUse`; then its configuration goes. A
// configuration file the device keeps (a write-protected card) ends the run
// with a box that names the module, the module still listed there.
void removeModuleFromDevice(const DeviceLibraries& libraries, const DeviceChar* name,
                            const DeviceFolders& inUse);

// Removes from the device each module of `before` that `after` lacks.
void removeModules(const DeviceLibraries& libraries, const Catalogue& before,
                   const Catalogue& after, const DeviceFolders& inUse);

}  // namespace zm
