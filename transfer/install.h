#pragma once

#include "transfer/devicefiles.h"

namespace zm {

// The whole install procedure in the current directory, on the device
// `libraries` describes once the walk has filled it in. It never returns: the
// process ends with status 0 after a complete run, -1 after its error box.
[[noreturn]] void install(DeviceLibraries& libraries);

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
void sendModule(const DeviceLibraries& libraries, const char* confName, const FoldersInUse& inUse);

}  // namespace zm
