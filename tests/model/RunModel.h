#pragma once

// What one run of the tool must leave on the device, stated as a user would
// state it, from the device's libraries and what the download program does
// to the working library. It knows nothing of how the tool does it.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace runmodel {

// Device names compare without regard to case.
std::string folded(const std::string& path);

// A device's file system: paths with "/" between names, compared without
// regard to case. An entry keeps the spelling it was first made with, as the
// device keeps a file's name when it is written again in another case.
class DeviceTree {
 public:
  struct Entry {
    std::string path;
    bool directory = false;
    std::string content;
  };

  // Makes the directory and its parents.
  void makeDirectories(const std::string& path);
  // Makes or replaces the file, and its parent directories.
  void putFile(const std::string& path, const std::string& content);
  void remove(const std::string& path);

  const Entry* find(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  // The entries directly in a directory ("" is the top).
  std::vector<const Entry*> children(const std::string& path) const;
  const std::map<std::string, Entry>& entries() const { return byFoldedPath; }

 private:
  // The path spelled as the tree already spells its existing part.
  std::string spelled(const std::string& path) const;

  std::map<std::string, Entry> byFoldedPath;
};

// One change the download program makes to the working library; paths are
// relative to the folder the tool runs in, with "/" between names.
struct LocalChange {
  enum Kind { removeFile, writeFile, makeDirectory } kind;
  std::string path;
  std::string content;
};

struct Case {
  DeviceTree device;
  std::vector<LocalChange> download;
  // Where a first start breaks off: at this call of the desktop or the
  // device, counted over both from 1 (0: it does not), which fails or at
  // which the tool is killed. A second start then finishes it; the
  // download's changes are made once, by the first download program that
  // runs to its end.
  int cutAt = 0;
  bool killed = false;
  // The second start is on another device of the same layout, as the
  // first device was before its run: the household's other handheld.
  bool anotherDevice = false;
  // A data folder of the working library, as the download left it, that the
  // desktop cannot list in a first start (mode 000 for a user without the
  // right to override it), and the configuration file of a module whose
  // data lies in it; "" for none. A second start, with the folder readable
  // again, finishes the run.
  std::string unreadable;
  std::string unreadableModule;
  // What the download program of a second start does to the working library,
  // once an earlier one had made `download`: the run ends as one whose
  // download program made both.
  std::vector<LocalChange> secondDownload;
};

struct Outcome {
  DeviceTree device;
  int status = 0;  // as a parent sees it: 0, or 255 after an error box
  // Cleared data folders that may be left behind empty: whether they go
  // depends on the order in which the modules are removed.
  std::set<std::string> mayStayEmpty;
  // Where the run marks the device while it works: in the library new
  // modules go to, beside its mods.d, or at the top without a library. A
  // complete run leaves no mark; one that ends in a box may leave it there.
  std::string runMark;
  bool markMayStay = false;
};

// The folder of a module's data that a configuration file names, as names
// below its library's folder; none when its DataPath names no folder the
// tool may touch.
std::optional<std::vector<std::string>> dataFolderOf(const std::string& configuration);

// The run on this device. `libraryOrder` is the folder of each library (the
// folder holding its mods.d, "" for the device's top) in the order the
// device's walk from the top meets them, as the device lists its folders.
Outcome expectedRun(const Case& run, const std::vector<std::string>& libraryOrder);

}  // namespace runmodel
