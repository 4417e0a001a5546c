#pragma once

// Snapshots of folders, for tests that compare what a run left with what was
// there before it: each entry's path and what it is.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zm {

// What a folder holds: each entry's path below it, and what the entry is.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshotOf(const std::filesystem::path& root, const std::string& prefix);

// The state before a run with these entries changed (an empty text: removed).
Snapshot changed(Snapshot state, const Snapshot& changes);

// The state less the desktop folder and the mark a run leaves on its device
// until it completes (tested on its own): what a run must not change beyond
// its own.
Snapshot withoutDesk(Snapshot state);

// True for the path of a run's mark on the device.
bool isRunMark(const std::string& path);
// The state, or the list of paths, less the run's mark: what a run that
// ended in a box after it marked its device must have left as it was.
Snapshot withoutRunMark(Snapshot state);
std::vector<std::string> withoutRunMark(std::vector<std::string> paths);

}  // namespace zm
