// The index's lookups and how it follows the watch's changes or, without a
// watch, the folders' stamps. The standard library's file system alone.
#include "platform/FolderIndex.h"

#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/CaseFold.h"
#include "platform/Utf.h"

namespace zm {

namespace fs = std::filesystem;

namespace {

// Templates, so that each platform compiles only the branch of its own form.
template <typename Char>
bool deviceForm(const std::basic_string<Char>& native, std::u16string& name) {
  if constexpr (std::is_same_v<Char, char>) {
    return utf8ToUtf16(native, name);
  } else {
    name.assign(native.begin(), native.end());
    return true;
  }
}

template <typename Char>
bool diskForm(const std::u16string& name, std::basic_string<Char>& native) {
  if constexpr (std::is_same_v<Char, char>) {
    return utf16ToUtf8(name, native);
  } else {
    native.assign(name.begin(), name.end());
    return true;
  }
}

// The folder's stamp; false when it cannot be read, which no index trusts.
bool stampOf(const fs::path& folder, fs::file_time_type& stamp) {
  std::error_code error;
  stamp = fs::last_write_time(folder, error);
  return !error;
}

// The folded device form of a name on disk. Every name the index holds has
// a device form; one without keeps its own units, and folds like no other.
std::u16string foldedForm(const fs::path::string_type& native) {
  std::u16string name;
  if (!deviceFormOf(native, name)) name.assign(native.begin(), native.end());
  return foldedName(std::move(name));
}

}  // namespace

bool deviceFormOf(const fs::path::string_type& native, std::u16string& name) {
  return deviceForm(native, name);
}

bool diskFormOf(const std::u16string& name, fs::path::string_type& native) {
  return diskForm(name, native);
}

std::size_t FolderIndex::FoldedHash::operator()(const Name& name) const {
  return std::hash<std::u16string>()(foldedForm(name));
}

bool FolderIndex::FoldedEqual::operator()(const Name& a, const Name& b) const {
  return a == b || foldedForm(a) == foldedForm(b);
}

void FolderIndex::Folder::enter(const fs::path& entry) {
  const auto entered = names.insert(entry.native());
  if (!entered.second && *entered.first != entry.native()) shadows = true;
}

bool FolderIndex::Folder::takeAway(const fs::path& entry) {
  std::u16string name;
  // A name without a device form was never entered.
  if (!deviceFormOf(entry.native(), name)) return true;
  const auto known = names.find(entry.native());
  if (known == names.end()) return true;
  if (shadows) return false;
  if (*known == entry.native()) names.erase(known);
  return true;
}

FolderIndex::FolderIndex(NameOf nameOf, std::unique_ptr<FolderWatch> watch, std::size_t fewestKept)
    : nameOf(std::move(nameOf)), watch(std::move(watch)), fewestKept(fewestKept) {}

bool FolderIndex::read(const fs::path& folder, Folder& read) const {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::u16string name;
    if (nameOf(*it, name)) read.enter(it->path().filename());
  }
  return !error;
}

void FolderIndex::follow() {
  if (!watch) return;
  watch->changes([this](const fs::path& folder, const fs::path& name, FolderWatch::Change change) {
    if (change == FolderWatch::Change::lost && folder.empty()) folders.clear();
    const auto known = folders.find(folder.native());
    if (known == folders.end()) return;
    std::error_code error;
    std::u16string deviceName;
    switch (change) {
      case FolderWatch::Change::came:
        if (nameOf(fs::directory_entry(folder / name, error), deviceName) && !error)
          known->second.enter(name);
        return;
      case FolderWatch::Change::went:
        if (!known->second.takeAway(name)) folders.erase(known);
        return;
      case FolderWatch::Change::lost:
        folders.erase(known);
        return;
    }
  });
}

std::optional<fs::path> FolderIndex::find(const fs::path& folder, const std::u16string& name) {
  follow();
  Name wanted;
  // A name with no form on disk names nothing there.
  if (!diskFormOf(name, wanted)) return {};
  auto known = folders.find(folder.native());
  fs::file_time_type stamp;
  // Taken before the listing: a change while it is read moves the stamp
  // past it, and the next look reads the folder again.
  const bool stamped = stampOf(folder, stamp);
  Folder fresh;
  const Folder* index = &fresh;
  if (known != folders.end() &&
      (known->second.watched ? watch->watching(folder) : stamped && known->second.stamp == stamp)) {
    index = &known->second;
  } else {
    if (known != folders.end()) folders.erase(known);
    // Watched before it is read: what changes meanwhile is told after.
    fresh.watched = watch && watch->watch(folder);
    const bool whole = read(folder, fresh);
    if (whole && fresh.names.size() >= fewestKept && (stamped || fresh.watched)) {
      fresh.stamp = stamp;
      index = &(folders[folder.native()] = std::move(fresh));
    } else if (fresh.watched) {
      watch->unwatch(folder);
    }
    if (!whole) return std::nullopt;
  }
  const auto found = index->names.find(wanted);
  return found == index->names.end() ? fs::path() : folder / *found;
}

bool FolderIndex::change(const fs::path& folder, const fs::path& onDisk, bool adds,
                         const std::function<bool()>& make) {
  const auto known = folders.find(folder.native());
  // A watched folder's changes, this one too, are told by the watch.
  if (known == folders.end() || known->second.watched) return make();
  fs::file_time_type stamp;
  const bool current = stampOf(folder, stamp) && stamp == known->second.stamp;
  // A change that did not happen leaves the index as it was.
  if (!make()) return false;
  if (!current || !stampOf(folder, stamp)) {
    folders.erase(known);
    return true;
  }
  known->second.stamp = stamp;
  if (adds)
    known->second.enter(onDisk.filename());
  else if (!known->second.takeAway(onDisk.filename()))
    folders.erase(known);
  return true;
}

void FolderIndex::forget(const fs::path& folder) {
  folders.erase(folder.native());
  if (watch) watch->unwatch(folder);
}

void FolderIndex::clear() {
  folders.clear();
  if (watch) watch->unwatchAll();
}

}  // namespace zm
