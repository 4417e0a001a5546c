// The folder device's index of names and the platform's watch of folders
// that keeps it fresh. The standard library alone; the watch is per platform.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace zm {

// Each change to the folders it watches, made by anyone, as the platform
// tells them: the folder, the entry's name on disk, and what happened.
class FolderWatch {
 public:
  enum class Change { came, went, lost };
  // `lost` with an empty folder: changes to every folder went untold.
  using Each = std::function<void(const std::filesystem::path& folder,
                                  const std::filesystem::path& name, Change change)>;

  virtual ~FolderWatch() = default;
  // False when the folder cannot be watched.
  virtual bool watch(const std::filesystem::path& folder) = 0;
  // True while the path still names the folder that is watched under it.
  virtual bool watching(const std::filesystem::path& folder) = 0;
  virtual void unwatch(const std::filesystem::path& folder) = 0;
  virtual void unwatchAll() = 0;
  // Hands on every change told since the last call.
  virtual void changes(const Each& each) = 0;
};

// The platform's watch, or null where it has none.
std::unique_ptr<FolderWatch> platformFolderWatch();

// A name between the file system's own form and the device's UTF-16, without
// a conversion that could throw: on Windows both are UTF-16, elsewhere the
// file system's is taken as strict UTF-8. False for a name that has no form
// on the other side.
bool deviceFormOf(const std::filesystem::path::string_type& native, std::u16string& name);
bool diskFormOf(const std::u16string& name, std::filesystem::path::string_type& native);

// The names in the folders a folder device has looked through, each folded
// by the one case fold, so that a name in another case, or a name that is not
// there in any case, is found without reading its whole folder again.
//
// A folder's index follows the folder's changes, by anyone, as the watch
// tells them. Where the folder cannot be watched, the index is kept with the
// folder's modification stamp as it was before the folder was read: a stamp
// that has moved tells a change by something other than the device, and the
// folder is read again; a change the device makes itself goes through
// `change`, which enters it when nothing else changed the folder before it.
// A stamp cannot tell two changes apart that the file system's clock gives
// one time, as some file systems do for a removal: only a watch sees those.
class FolderIndex {
 public:
  // The device name of a folder's entry; false when it is no device entry.
  using NameOf = std::function<bool(const std::filesystem::directory_entry&, std::u16string&)>;

  // Only a folder of at least `fewestKept` names is kept and watched: a
  // smaller one is read again at each look, which costs less than the index
  // and the watch that would keep it.
  FolderIndex(NameOf nameOf, std::unique_ptr<FolderWatch> watch, std::size_t fewestKept);

  // The path in `folder` of the entry whose device name folds as `name`
  // does, the first one the folder's listing gave; empty when there is none.
  // None at all when the listing broke off: what came after it is unknown.
  std::optional<std::filesystem::path> find(const std::filesystem::path& folder,
                                            const std::u16string& name);

  // Makes a change that adds (`adds`) or takes away the entry `onDisk` in
  // `folder`; true when `make` reports it made.
  bool change(const std::filesystem::path& folder, const std::filesystem::path& onDisk, bool adds,
              const std::function<bool()>& make);

  // Forgets the folder's index: the folder is gone.
  void forget(const std::filesystem::path& folder);
  void clear();

 private:
  using Name = std::filesystem::path::string_type;
  // Names on disk hashed and compared by their folded device form, so that
  // each is held once, as it is on disk, and found in any case.
  struct FoldedHash {
    std::size_t operator()(const Name& name) const;
  };
  struct FoldedEqual {
    bool operator()(const Name& a, const Name& b) const;
  };

  struct Folder {
    bool watched = false;
    std::filesystem::file_time_type stamp;
    // Of the entries whose names fold alike, the first in the listing's order.
    std::unordered_set<Name, FoldedHash, FoldedEqual> names;
    // True once an entry was passed over for an earlier one of the same
    // folded name: which of them is left when one goes is read again.
    bool shadows = false;

    void enter(const std::filesystem::path& entry);
    // False when the index can no longer tell the folder's names.
    bool takeAway(const std::filesystem::path& entry);
  };

  // False when the listing broke off; `read` then holds what came before.
  bool read(const std::filesystem::path& folder, Folder& read) const;
  // Enters what the watch told since it was last asked.
  void follow();

  NameOf nameOf;
  std::unique_ptr<FolderWatch> watch;
  const std::size_t fewestKept;
  std::unordered_map<Name, Folder> folders;
};

}  // namespace zm
