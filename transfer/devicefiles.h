#pragma once

#include <string>
#include <vector>

#include "transfer/text.h"

// The device folder that holds the library's mods.d, ending in "\\"; empty
// until a library has been found.
extern WidePath deviceLibraryRoot;

// Each configuration file the walk copied down, and the root of the library
// it came from, in the order of the walk. A device may hold a library in its
// memory and another on its storage card.
struct ConfOrigin {
  std::u16string name;
  std::u16string library;
};
extern std::vector<ConfOrigin> confOrigins;

// Forgets what an earlier walk found.
void forgetDeviceLibraries();

// Where a module new to the device goes: the library root, or the device's
// top when the device has no library yet.
const DeviceChar* newModuleRoot();

// The roots of the libraries that hold the module `name` on the device, each
// once (names equal without regard to case are one module): those it was
// copied down from, or, for a module new to the device, newModuleRoot().
std::vector<std::u16string> librariesOf(const DeviceChar* name);

// Device data directories (each ending in "\\") that modules still use.
using DeviceFolders = std::vector<std::u16string>;

// True when the two device directories are one, or one lies inside the
// other: compared by their names without regard to case.
bool foldersOverlap(const std::u16string& a, const std::u16string& b);
