// The run model: what one run must leave on the device, worked out from the
// device's libraries and the download alone.
#include "tests/model/RunModel.h"

#include <algorithm>
#include <cctype>

#include "tests/support/TestSupport.h"

namespace runmodel {

namespace {

std::vector<std::string> namesOf(const std::string& path) {
  std::vector<std::string> names;
  std::string::size_type start = 0;
  while (start <= path.size()) {
    const std::string::size_type end = std::min(path.find('/', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
  return path;
}

std::string below(const std::string& folder, const std::string& path) {
  return folder.empty() ? path : folder + "/" + path;
}

std::string parentOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string lastNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool isConfigurationName(const std::string& name) {
  return name.size() > 5 && folded(name.substr(name.size() - 5)) == ".CONF";
}

// The working library on the desktop, whose file system tells names that
// differ only in case apart: the tool's own folder, where the download
// program works.
struct WorkingLibrary {
  std::set<std::string> folders{"mods.d", "modules"};
  std::map<std::string, std::string> files;

  // The path with "." and ".." resolved; one that leaves the tool's folder
  // keeps its leading "..".
  static std::string normal(const std::string& path) {
    std::vector<std::string> names;
    for (const std::string& name : namesOf(path)) {
      if (name == ".") continue;
      if (name == ".." && !names.empty() && names.back() != "..")
        names.pop_back();
      else
        names.push_back(name);
    }
    return joined(names);
  }
  void makeFolders(const std::string& path) {
    for (std::string p = path; !p.empty(); p = parentOf(p)) folders.insert(p);
  }
  void apply(const LocalChange& change) {
    const std::string path = normal(change.path);
    switch (change.kind) {
      case LocalChange::removeFile:
        files.erase(path);
        break;
      case LocalChange::writeFile:
        makeFolders(parentOf(path));
        files[path] = change.content;
        break;
      case LocalChange::makeDirectory:
        makeFolders(path);
        break;
    }
  }
  std::vector<std::string> filesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& [path, content] : files)
      if (parentOf(path) == folder) names.push_back(lastNameOf(path));
    return names;
  }
  std::vector<std::string> configurations() const {
    std::vector<std::string> names;
    for (const std::string& name : filesIn("mods.d"))
      if (isConfigurationName(name)) names.push_back(name);
    return names;
  }
};

struct Library {
  std::string folder;  // holds mods.d; "" for the device's top
  std::string modsD;   // as the device spells it
  std::vector<const DeviceTree::Entry*> configurations;
};

bool overlaps(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

// Where a module lies on the device: in one of the libraries (by index), or
// at the device's top, where a device without a library gets its first one.
constexpr int deviceTop = -1;

}  // namespace

// Letters of ASCII and of Latin-1, the latter in UTF-8: 0xC3 and a second
// byte that tells the small letter 0x20 above its capital.
std::string folded(const std::string& path) {
  std::string result = path;
  for (std::size_t i = 0; i < result.size(); ++i) {
    const auto c = static_cast<unsigned char>(result[i]);
    if (c == 0xC3 && i + 1 < result.size()) {
      const auto next = static_cast<unsigned char>(result[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7)
        result[i + 1] = static_cast<char>(next - 0x20);
      ++i;
    } else {
      result[i] = static_cast<char>(std::toupper(c));
    }
  }
  return result;
}

std::string DeviceTree::spelled(const std::string& path) const {
  std::string result;
  for (const std::string& name : namesOf(path)) {
    const std::string next = below(result, name);
    const auto found = byFoldedPath.find(folded(next));
    result = found == byFoldedPath.end() ? next : found->second.path;
  }
  return result;
}

void DeviceTree::makeDirectories(const std::string& path) {
  std::string prefix;
  for (const std::string& name : namesOf(path)) {
    prefix = spelled(below(prefix, name));
    byFoldedPath.emplace(folded(prefix), Entry{prefix, true, {}});
  }
}

void DeviceTree::putFile(const std::string& path, const std::string& content) {
  makeDirectories(parentOf(path));
  const std::string name = spelled(path);
  Entry& entry = byFoldedPath.emplace(folded(name), Entry{name, false, {}}).first->second;
  entry.content = content;
}

void DeviceTree::remove(const std::string& path) {
  const std::string key = folded(path);
  byFoldedPath.erase(key);
  for (auto it = byFoldedPath.lower_bound(key + "/");
       it != byFoldedPath.end() && it->first.compare(0, key.size() + 1, key + "/") == 0;)
    it = byFoldedPath.erase(it);
}

const DeviceTree::Entry* DeviceTree::find(const std::string& path) const {
  const auto found = byFoldedPath.find(folded(path));
  return found == byFoldedPath.end() ? nullptr : &found->second;
}

bool DeviceTree::isDirectory(const std::string& path) const {
  const Entry* entry = find(path);
  return entry != nullptr && entry->directory;
}

std::vector<const DeviceTree::Entry*> DeviceTree::children(const std::string& path) const {
  std::vector<const Entry*> found;
  const std::string key = path.empty() ? std::string() : folded(path) + "/";
  for (auto it = byFoldedPath.lower_bound(key);
       it != byFoldedPath.end() && it->first.compare(0, key.size(), key) == 0; ++it)
    if (it->first.find('/', key.size()) == std::string::npos) found.push_back(&it->second);
  return found;
}

std::optional<std::vector<std::string>> dataFolderOf(const std::string& configuration) {
  const std::string key = "DATAPATH=.";
  const std::string::size_type at = folded(configuration).find(key);
  if (at == std::string::npos) return std::nullopt;
  const std::string::size_type start = at + key.size();
  const std::string value =
      configuration.substr(start, configuration.find_first_of("\r\n", start) - start);
  // The value goes on from the dot: "/" or "\\" alike between names, a
  // folder's names up to the last of them, a file name prefix after it.
  if (value.empty() || (value[0] != '/' && value[0] != '\\')) return std::nullopt;
  const std::string::size_type last = value.find_last_of("/\\");
  const std::string folder = value.substr(1, last == 0 ? 0 : last - 1);
  if (folder.empty() || folder[0] == '/' || folder[0] == '\\') return std::nullopt;
  std::vector<std::string> names;
  std::string::size_type from = 0;
  for (;;) {
    const std::string::size_type end = std::min(folder.find_first_of("/\\", from), folder.size());
    names.push_back(folder.substr(from, end - from));
    if (end == folder.size()) break;
    from = end + 1;
  }
  for (const std::string& name : names)
    if (name.empty() || name == ".." || name.find(':') != std::string::npos) return std::nullopt;
  // Not the configuration folder itself, nor a folder in it.
  if (folded(names.front()) == "MODS.D") return std::nullopt;
  return names;
}

Outcome expectedRun(const Case& run, const std::vector<std::string>& libraryOrder) {
  // A device folder that holds nothing is where a card is not mounted: the
  // run ends at the connection with its box and changes nothing.
  if (run.device.entries().empty()) return Outcome{run.device, zm::errorExitStatus, {}, "", false};
  // Every folder that holds a directory named mods.d is a library, whether
  // or not that holds configuration files.
  std::vector<Library> libraries;
  for (const std::string& folder : libraryOrder) {
    for (const auto& [key, entry] : run.device.entries()) {
      if (!entry.directory || folded(lastNameOf(entry.path)) != "MODS.D" ||
          folded(parentOf(entry.path)) != folded(folder))
        continue;
      Library library{parentOf(entry.path), entry.path, {}};
      for (const DeviceTree::Entry* file : run.device.children(entry.path))
        if (!file->directory && isConfigurationName(lastNameOf(file->path)))
          library.configurations.push_back(file);
      libraries.push_back(library);
    }
  }

  // New modules go to the library found last that holds configuration
  // files, or the one found last when none does.
  int newModules = deviceTop;
  for (int i = 0; i < static_cast<int>(libraries.size()); ++i)
    if (newModules == deviceTop || !libraries[i].configurations.empty() ||
        libraries[newModules].configurations.empty())
      newModules = i;

  // The working library: every configuration file of every library, a later
  // one replacing an earlier one of the same name; then the download.
  WorkingLibrary local;
  std::map<std::string, std::set<int>> cameFrom;  // module by folded name: its libraries
  for (int i = 0; i < static_cast<int>(libraries.size()); ++i) {
    for (const DeviceTree::Entry* file : libraries[i].configurations) {
      local.files["mods.d/" + lastNameOf(file->path)] = file->content;
      cameFrom[folded(lastNameOf(file->path))].insert(i);
    }
  }
  const std::vector<std::string> before = local.configurations();
  // What each module named before the download program, by folded name.
  std::map<std::string, std::string> configurationBefore;
  for (const std::string& name : before)
    configurationBefore[folded(name)] = local.files.at("mods.d/" + name);
  for (const LocalChange& change : run.download) local.apply(change);
  // A module that the second start's download program removes may have been
  // sent, or begun to be, by the first start: by folded name, the folder its
  // configuration named.
  std::map<std::string, std::vector<std::string>> sentBeforeRemoval;
  for (const std::string& name : local.configurations())
    if (const auto dataFolder = dataFolderOf(local.files.at("mods.d/" + name)))
      sentBeforeRemoval[folded(name)] = *dataFolder;
  for (const LocalChange& change : run.secondDownload) local.apply(change);
  const std::vector<std::string> after = local.configurations();
  for (const std::string& name : after) sentBeforeRemoval.erase(folded(name));

  auto librariesOf = [&](const std::string& name) {
    const auto found = cameFrom.find(folded(name));
    return found == cameFrom.end() ? std::set<int>{newModules} : found->second;
  };

  auto folderOf = [&](int library) {
    return library == deviceTop ? std::string() : libraries[library].folder;
  };
  Outcome outcome{run.device, 0, {}, {}, false};
  // Such a folder is cleared as the module goes; the folders the first start
  // made around it, in the libraries it went to, may stay empty, and so may
  // the configuration folder it made for a device without a library.
  for (const auto& [module, folder] : sentBeforeRemoval) {
    for (int library : librariesOf(module)) {
      for (std::string made = joined(folder); !made.empty(); made = parentOf(made))
        outcome.mayStayEmpty.insert(folded(below(folderOf(library), made)));
      if (library == deviceTop) outcome.mayStayEmpty.insert("MODS.D");
    }
  }
  const std::string markFolder = folderOf(newModules);
  outcome.runMark = (markFolder.empty() ? "" : markFolder + "/") + "ZMInstallMGR.run";
  // With no module left the run ends with an error box and changes nothing
  // but for its mark.
  if (after.empty()) {
    outcome.status = zm::errorExitStatus;
    outcome.markMayStay = true;
    return outcome;
  }

  // Whether the module goes up: its data folder is in the working library
  // and holds a file of it (the working library's own data folder is there
  // in every run). Otherwise it is no download: the device keeps the module
  // as it was, and a new one stays absent.
  auto isSent = [&](const std::string& name) {
    const auto dataFolder = dataFolderOf(local.files.at("mods.d/" + name));
    return dataFolder && local.folders.count(joined(*dataFolder)) != 0 &&
           !local.filesIn(joined(*dataFolder)).empty();
  };
  // The configuration file the library held of the module; none for one new there.
  auto onDevice = [&](int library, const std::string& name) -> const DeviceTree::Entry* {
    if (library == deviceTop) return nullptr;
    for (const DeviceTree::Entry* file : libraries[library].configurations)
      if (folded(lastNameOf(file->path)) == folded(name)) return file;
    return nullptr;
  };

  // The data folders still in use: those the modules left name, in the
  // library each lies in, and for a module not sent the one its
  // configuration there names, which it keeps; a folder of that name in
  // another library is another folder, free to go.
  std::vector<std::pair<int, std::vector<std::string>>> inUse;
  std::set<std::string> left;
  for (const std::string& name : after) {
    left.insert(folded(name));
    const bool sent = isSent(name);
    for (int library : librariesOf(name)) {
      if (const auto dataFolder = dataFolderOf(local.files.at("mods.d/" + name)))
        inUse.emplace_back(library, *dataFolder);
      const DeviceTree::Entry* kept = sent ? nullptr : onDevice(library, name);
      if (kept == nullptr) continue;
      if (const auto dataFolder = dataFolderOf(kept->content))
        inUse.emplace_back(library, *dataFolder);
    }
  }
  // Whether a module left but the one whose folder is `own` names `folder`,
  // one inside it or one around it.
  auto usedByAnother = [&](int library, const std::vector<std::string>& folder,
                           const std::vector<std::string>& own) {
    int using_ = 0;
    for (const auto& use : inUse)
      if (use.first == library && overlaps(use.second, folder)) ++using_;
    if (overlaps(own, folder)) --using_;
    return using_ > 0;
  };

  // Folders to clear, as a removal clears them.
  std::vector<std::string> cleared;

  // Every module whose data folder is in the working library and holds a
  // file of it goes up whole:
  // the folder's files, then its configuration file, to the library it came
  // from, or where new modules go. Its folder then holds the new version's
  // files alone (folders in it stay), and a folder it named before and
  // names no more is cleared with the removals' folders, unless another
  // module left names either.
  for (const std::string& name : after) {
    const std::string& configuration = local.files.at("mods.d/" + name);
    if (!isSent(name)) continue;
    const auto dataFolder = dataFolderOf(configuration);
    const auto was = configurationBefore.find(folded(name));
    const auto folderBefore =
        was == configurationBefore.end() ? std::nullopt : dataFolderOf(was->second);
    for (int library : librariesOf(name)) {
      const std::string target = below(folderOf(library), joined(*dataFolder));
      outcome.device.makeDirectories(target);
      std::set<std::string> sent;
      for (const std::string& file : local.filesIn(joined(*dataFolder))) {
        outcome.device.putFile(target + "/" + file,
                               local.files.at(joined(*dataFolder) + "/" + file));
        sent.insert(folded(file));
      }
      if (!usedByAnother(library, *dataFolder, *dataFolder))
        for (const DeviceTree::Entry* entry : outcome.device.children(target))
          if (!entry->directory && sent.count(folded(lastNameOf(entry->path))) == 0)
            outcome.device.remove(std::string(entry->path));
      const std::string modsD = library == deviceTop ? "mods.d" : libraries[library].modsD;
      outcome.device.putFile(modsD + "/" + name, configuration);

      if (!folderBefore || folded(joined(*folderBefore)) == folded(joined(*dataFolder)) ||
          usedByAnother(library, *folderBefore, *dataFolder))
        continue;
      cleared.push_back(below(folderOf(library), joined(*folderBefore)));
    }
  }

  // A removed module goes from every library it came from: its data folder
  // is cleared unless a module left uses it (the same folder, one inside it
  // or one around it), then its configuration file is deleted.
  std::vector<std::string> configurationsGone;
  std::set<std::string> removed;
  for (const std::string& name : before)
    if (left.count(folded(name)) == 0) removed.insert(folded(name));
  for (const std::string& module : removed) {
    for (int library : cameFrom.at(module)) {
      for (const DeviceTree::Entry* file : libraries[library].configurations) {
        if (folded(lastNameOf(file->path)) != module) continue;
        configurationsGone.push_back(file->path);
        const auto dataFolder = dataFolderOf(file->content);
        if (!dataFolder) continue;
        const bool used = std::any_of(inUse.begin(), inUse.end(), [&](const auto& use) {
          return use.first == library && overlaps(use.second, *dataFolder);
        });
        if (!used) cleared.push_back(below(libraries[library].folder, joined(*dataFolder)));
      }
    }
  }

  // Clearing deletes the files directly in the folder, then the folder when
  // nothing is left in it. One that held a cleared folder goes only when
  // that one went first; one that was empty already may stay.
  for (const std::string& folder : cleared) {
    if (!outcome.device.isDirectory(folder)) continue;
    const std::vector<const DeviceTree::Entry*> inside = outcome.device.children(folder);
    if (inside.empty()) outcome.mayStayEmpty.insert(folded(folder));
    for (const DeviceTree::Entry* entry : inside) {
      if (entry->directory)
        outcome.mayStayEmpty.insert(folded(folder));
      else
        outcome.device.remove(std::string(entry->path));
    }
  }
  std::sort(cleared.begin(), cleared.end(), [](const std::string& a, const std::string& b) {
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const std::string& folder : cleared)
    if (outcome.device.isDirectory(folder) && outcome.device.children(folder).empty())
      outcome.device.remove(folder);
  for (const std::string& path : configurationsGone) outcome.device.remove(path);
  return outcome;
}

}  // namespace runmodel
