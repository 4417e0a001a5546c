#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace zm {

// What a folder holds: each entry's path below it, and what the entry is.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshotOf(const std::filesystem::path& root, const std::string& prefix);

// The state before a run with these entries changed (an empty text: removed).
Snapshot changed(Snapshot state, const Snapshot& changes);

// The state less the desktop folder: what a run must not change beyond its own.
Snapshot withoutDesk(Snapshot state);

}  // namespace zm
