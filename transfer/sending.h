#pragma once

// Sending the modules of the working library to the device: each module's
// data files, then its configuration file, and the files of its old version
// that it no longer holds. Reads the desktop through LocalServices, writes
// the device through DeviceAccess.

#include <string>
#include <vector>

#include "platform/DeviceAccess.h"
#include "transfer/devicelibrary.h"
#include "transfer/folders.h"

namespace zm {

// Sends a local file to the device, replacing what the device holds there.
// A file that cannot be sent whole (its open, a write or its close fails, as
// on a full card) is deleted from the device again before the error box.
void sendFileToDevice(const DeviceChar* localPath, const DeviceChar* devicePath);

// Deletes the files directly in a device directory (ending in "\\") that
// `kept` does not name without regard to case; folders stay, since the
// device deletes no folder as a file. Each deletion
// is best effort, as every deletion of a module's data on the device; a
// listing that fails ends the run with its box.
void deleteOtherFiles(const DeviceChar* directory, const std::vector<std::u16string>& kept);

// Adds to `inUse` the device folders that one module of the working library
// names, in each library that holds it, whether it is sent or not.
void addFoldersInUse(const DeviceLibraries& libraries, const char* confName, DeviceFolders& inUse);

// Sends one module of the working library, its data files and then its
// configuration file, to each library that holds it, when its data
// directory is there to send. `inUse` indexes the folders of every module of
// the working library (addFoldersInUse): the files of the old version that
// the new one lacks go unless another module names the folder, and so does
// the folder that the module named before the download program (its entry
// in the catalogue of `libraries`), when it names another now.
void sendModule(const DeviceLibraries& libraries, const char* confName, const DeviceFolders& inUse);

// Sends every module of the working library as the catalogue finds it, and
// gives the modules the library holds now; `inUse` then holds the folders
// they use. The folders every module uses are known before the first is
// sent: an update keeps what another module names.
Catalogue sendModules(const DeviceLibraries& libraries, DeviceFolders& inUse);

}  // namespace zm
