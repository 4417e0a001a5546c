// Snapshots of folders and the changes a test expects of them.
#include "tests/support/Snapshot.h"

#include <algorithm>
#include <functional>
#include <regex>

#include "tests/support/TestSupport.h"

namespace zm {

namespace fs = std::filesystem;

// Gives an empty snapshot for a root that doesn't exist. `prefix` is put before each relative path
// as it stands, so it has to bring its own "/": with "dev/", lib/a.dat is keyed "dev/lib/a.dat".
Snapshot snapshotOf(const fs::path& root, const std::string& prefix) {
  Snapshot entries;
  if (!fs::exists(root)) return entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = prefix + entry.path().lexically_relative(root).generic_string();
    // Asked before is_directory, which follows links and would record a link to a folder as a
    // plain directory.
    if (entry.is_symlink()) {
      entries[path] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[path] = "directory";
    } else {
      // Up to 80 bytes are kept as text; longer content becomes its size and a std::hash, which is
      // comparable only within one execution of the program.
      const std::string content = readFile(entry.path());
      // A marker that names its run's download program names another
      // process in each run.
      static const std::regex identity("[0-9]+ [0-9]+\n");
      if (entry.path().filename() == "ZMInstallMGR.working" && std::regex_match(content, identity))
        entries[path] = "file naming a process";
      else
        entries[path] = content.size() <= 80
                            ? "file " + content
                            : "file of " + std::to_string(content.size()) + " bytes, hash " +
                                  std::to_string(std::hash<std::string>()(content));
    }
  }
  return entries;
}

Snapshot changed(Snapshot state, const Snapshot& changes) {
  for (const auto& [path, what] : changes) {
    if (what.empty())
      state.erase(path);
    else
      state[path] = what;
  }
  return state;
}

Snapshot withoutDesk(Snapshot state) {
  // erase hands back the next iterator, so the loop advances itself only past entries it keeps.
  for (auto it = state.begin(); it != state.end();)
    it = it->first.rfind("desk/", 0) == 0 ? state.erase(it) : std::next(it);
  return withoutRunMark(std::move(state));
}

Snapshot withoutRunMark(Snapshot state) {
  for (auto it = state.begin(); it != state.end();)
    it = isRunMark(it->first) ? state.erase(it) : std::next(it);
  return state;
}

std::vector<std::string> withoutRunMark(std::vector<std::string> paths) {
  paths.erase(std::remove_if(paths.begin(), paths.end(), isRunMark), paths.end());
  return paths;
}

// The leading "/" makes the whole file name count: "dev/ZMInstallMGR.run" matches,
// "dev/xZMInstallMGR.run" doesn't. The size test comes first because the subtraction would wrap on
// a shorter path.
bool isRunMark(const std::string& path) {
  static const std::string name = "/ZMInstallMGR.run";
  return path.size() >= name.size() &&
         path.compare(path.size() - name.size(), name.size(), name) == 0;
}

}  // namespace zm
