#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zm {

// The names in the folders a folder device has looked through, each folded
// by the one case fold, so that a name in another case, or a name that is not
// there in any case, is found without reading its whole folder again.
//
// A folder's index is kept with the folder's modification stamp as it was
// before the folder was read: a folder whose stamp has moved since was
// changed by something other than the device, and is read again. A change the
// device makes itself goes through `change`, which enters it in the index
// when nothing else changed the folder before it, so that a run that adds
// many names to one folder reads that folder once.
class FolderIndex {
 public:
  // The device name of a folder's entry; false when it is no device entry.
  using NameOf = std::function<bool(const std::filesystem::directory_entry&, std::u16string&)>;

  explicit FolderIndex(NameOf nameOf);

  // The path in `folder` of the entry whose device name folds as `name`
  // does, the first one the folder's listing gave; empty when there is none.
  std::filesystem::path find(const std::filesystem::path& folder, const std::u16string& name);

  // Makes a change that adds (`adds`) or takes away the entry `onDisk` of
  // device name `name` in `folder`; true when `make` reports it made.
  bool change(const std::filesystem::path& folder, const std::u16string& name,
              const std::filesystem::path& onDisk, bool adds, const std::function<bool()>& make);

  // Forgets the folder's index: the folder is gone.
  void forget(const std::filesystem::path& folder);
  void clear();

 private:
  struct Folder {
    std::filesystem::file_time_type stamp;
    // Folded name: the entries bearing it, in the listing's order.
    std::unordered_map<std::u16string, std::vector<std::filesystem::path>> names;
  };

  // False when the listing broke off; `read` then holds what came before.
  bool read(const std::filesystem::path& folder, Folder& read) const;

  NameOf nameOf;
  std::unordered_map<std::filesystem::path::string_type, Folder> folders;
};

}  // namespace zm
