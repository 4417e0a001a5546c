#include "platform/FolderIndex.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/CaseFold.h"

namespace zm {

namespace fs = std::filesystem;

namespace {

// The folder's stamp; false when it cannot be read, which no index trusts.
bool stampOf(const fs::path& folder, fs::file_time_type& stamp) {
  std::error_code error;
  stamp = fs::last_write_time(folder, error);
  return !error;
}

}  // namespace

FolderIndex::FolderIndex(NameOf nameOf) : nameOf(std::move(nameOf)) {}

bool FolderIndex::read(const fs::path& folder, Folder& read) const {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::u16string name;
    if (nameOf(*it, name)) read.names[foldedName(name)].push_back(it->path().filename());
  }
  return !error;
}

fs::path FolderIndex::find(const fs::path& folder, const std::u16string& name) {
  auto known = folders.find(folder.native());
  fs::file_time_type stamp;
  // Taken before the listing: a change while it is read moves the stamp
  // past it, and the next look reads the folder again.
  const bool stamped = stampOf(folder, stamp);
  Folder fresh;
  const Folder* index = &fresh;
  if (stamped && known != folders.end() && known->second.stamp == stamp) {
    index = &known->second;
  } else {
    if (known != folders.end()) folders.erase(known);
    if (read(folder, fresh) && stamped) {
      fresh.stamp = stamp;
      index = &(folders[folder.native()] = std::move(fresh));
    }
  }
  const auto found = index->names.find(foldedName(name));
  return found == index->names.end() ? fs::path() : folder / found->second.front();
}

bool FolderIndex::change(const fs::path& folder, const std::u16string& name, const fs::path& onDisk,
                         bool adds, const std::function<bool()>& make) {
  const auto known = folders.find(folder.native());
  fs::file_time_type stamp;
  const bool current =
      known != folders.end() && stampOf(folder, stamp) && stamp == known->second.stamp;
  // A change that did not happen leaves the index as it was.
  if (!make()) return false;
  if (known == folders.end()) return true;
  if (!current || !stampOf(folder, stamp)) {
    folders.erase(known);
    return true;
  }
  known->second.stamp = stamp;
  const fs::path entry = onDisk.filename();
  const std::u16string key = foldedName(name);
  std::vector<fs::path>& entries = known->second.names[key];
  if (adds) {
    entries.push_back(entry);
  } else {
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    if (entries.empty()) known->second.names.erase(key);
  }
  return true;
}

void FolderIndex::forget(const fs::path& folder) { folders.erase(folder.native()); }

void FolderIndex::clear() { folders.clear(); }

}  // namespace zm
