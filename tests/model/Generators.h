#pragma once

// Devices and downloads for the run model, generated with RapidCheck: a
// plan of few small numbers, which shrinks well, and the case it describes.

#include <rapidcheck.h>

#include <string>
#include <vector>

#include "tests/model/RunModel.h"

namespace runplan {

// How a module's DataPath names its data.
enum class Style {
  folder,             // ./modules/texts/x/
  filePrefix,         // ./modules/texts/x/x: files starting with x in that folder
  shared,             // another module's folder, perhaps spelled in another case
  nested,             // a folder inside another module's folder
  backslashes,        // .\modules\texts\x\.
  modulesPrefix,      // ./modules/x: files starting with x in modules itself
  parent,             // ./../outside/x/: out of the library
  parentInside,       // ./modules/texts/../x/: back into it, through ".."
  absolute,           // .//modules/x/
  absoluteBackslash,  // ./\modules\x\.
  drive,              // ./C:/modules/x/
  modsD,              // ./mods.d/
  insideModsD,        // ./MODS.D/x/
  none,               // ./
};

// What the download program does to a module of the device.
// An update may drop files of the old version; a move is an update whose
// DataPath names another folder.
enum class Fate { keep, remove, update, move, rename, renameWithData, recase, recaseWithData };

struct FilePlan {
  int number = 0;
  bool upper = false;
  int size = 0;
  int fill = 0;
};

struct ModulePlan {
  int library = 0;
  int name = 0;
  int nameCase = 0;
  Style style = Style::folder;
  int kind = 0;
  int related = 0;  // which earlier module a shared or nested folder goes with
  int pathCase = 0;
  int textStyle = 0;            // how its configuration file writes lines and the key
  std::vector<FilePlan> files;  // its data on the device, or for a new module the download's
  bool alsoInAnother = false;   // a copy of it in the next library
  Fate fate = Fate::keep;
  int newName = 0;
  std::vector<FilePlan> newFiles;
  // Where the download puts the module's data: as its files say, with empty
  // folders beside them as well, or in a folder the desktop cannot list.
  enum class Folder { asWritten, withEmptyFolders, unreadable } dataFolder = Folder::asWritten;
  // A second start's download program removes it: a module moved, or a new
  // one, whose folder then is no other module's.
  bool removedAtSecondStart = false;
};

struct LibraryPlan {
  int place = 0;
  int modsDCase = 0;
  bool readme = false;  // its mods.d also holds a file that is no configuration
};

struct Plan {
  std::vector<LibraryPlan> libraries;
  int others = 0;  // which files outside the libraries the device holds
  std::vector<ModulePlan> modules;
  std::vector<ModulePlan> added;
  bool everythingDeleted = false;
};

rc::Gen<Plan> plans();
runmodel::Case caseOf(const Plan& plan);

// The content of a generated data file: `size` bytes that `fill` varies.
std::string bytes(int size, int fill);

}  // namespace runplan
