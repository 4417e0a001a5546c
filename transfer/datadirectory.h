#pragma once

// A module's data directory: its configuration's DataPath entry as read from
// the local mods.d, the folder it names and the check of that folder. Reads
// the desktop through LocalServices; never reaches the device.

#include <functional>
#include <string>

#include "transfer/PathBuffer.h"

namespace zm {

// What a configuration file's DataPath entry said when it was read, kept for
// later: the boxes it calls for come only where it is used.
struct DataPathEntry {
  enum class Read {
    found,
    unopened,  // the file could not be opened
    unread,    // a read of it failed: like a missing entry, no text is taken
    missing,   // it has no DataPath entry
  };
  Read read = Read::unopened;
  // Found: the value as the entry writes it, to the end of its line. Which
  // folder it names is told where it is used (see readDataPath): a value
  // without its closing separator may name a folder the working library has
  // by then.
  std::string value;
};

// The entry of the configuration file `name` of the local mods.d, read
// without a box. readDataPath's boxes are those of dataDirectoryOf.
DataPathEntry readDataPathEntry(const char16_t* name);

// The data directory that the configuration file `name` of the local mods.d
// names in its DataPath entry, the one at the start of a line, with "\\" as
// separator: the folder after the value's first character, up to its closing
// separator or, without one, the folder it spells out when the working
// library has it (see dataDirectoryWhere for another place), else up to its last separator (the
// rest a prefix of the module's file names). A missing file, a missing entry and a directory too
// long for `dir` end the run.
void readDataPath(const char16_t* name, NarrowPath& dir);

// Why a data directory from readDataPath may be neither sent nor cleared.
enum class DataRefusal {
  none,                 // a folder below the library root
  libraryRoot,          // empty: the root itself, with every library's files
  fromTheTop,           // a leading separator: the top of the device or drive
  driveOrStream,        // a ":"
  leavesTheLibrary,     // a ".." component
  configurationFolder,  // the library's index, or a folder in it
  noEntry,              // no DataPath entry at all (dataDirectoryIfNamed only)
};

// The check of a data directory from readDataPath.
DataRefusal refusalOf(const char* dataDirectory);

// True when the place a module's data lies in holds a folder `folder` (below
// the library root, "\\" between names): what tells the folder that a value
// without its closing separator names.
using FolderPresence = std::function<bool(const std::string& folder)>;

// A module's data directory, read and checked in one: sending and clearing
// reach the folder only through folder(), which has none to give when the
// directory is refused.
class DataDirectory {
 public:
  // The folder below the library root, with "\\" as separator; null when refused.
  const NarrowPath* folder() const;
  DataRefusal refusal() const { return refused; }

 private:
  friend DataDirectory dataDirectoryOf(const DataPathEntry& entry);
  friend DataDirectory dataDirectoryIfNamed(const DataPathEntry& entry);
  friend DataDirectory dataDirectoryWhere(const DataPathEntry& entry,
                                          const FolderPresence& hasFolder);
  NarrowPath text;
  DataRefusal refused = DataRefusal::none;
};

// The data directory of the configuration file `name` of the local mods.d:
// readDataPath's folder, with the reason it is refused, if it is. Ends the
// run where readDataPath does.
DataDirectory readDataDirectory(const char16_t* name);
// The data directory of an entry read before, with the boxes readDataPath
// shows for it.
DataDirectory dataDirectoryOf(const DataPathEntry& entry);

// The data directory of an entry read before as `hasFolder` tells it, with
// the boxes readDataPath shows: a device folder is told by the device.
DataDirectory dataDirectoryWhere(const DataPathEntry& entry, const FolderPresence& hasFolder);
// The same, but an entry that was never there gives a directory refused as
// noEntry instead of ending the run.
DataDirectory dataDirectoryIfNamed(const DataPathEntry& entry);

}  // namespace zm
