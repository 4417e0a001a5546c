#pragma once

// The device folders that modules use, and whether a folder overlaps them:
// the one index that sending and removal both ask. Pure computation on
// names; it reaches neither the desktop nor the device.

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>

namespace zm {

// Device data directories (each ending in "\\") that modules still use,
// indexed by their folded names, so that which of them overlap a folder (see
// foldersOverlap) is told in time that does not grow with their number.
class DeviceFolders {
 public:
  DeviceFolders() = default;
  DeviceFolders(std::initializer_list<std::u16string> folders);

  void push_back(const std::u16string& folder);
  // True when `folder` overlaps one of them, as foldersOverlap tells.
  bool overlaps(const std::u16string& folder) const;
  // True when a folder of the index other than `own` overlaps `folder`:
  // another module names it, one inside it or one around it. `own` is the
  // folder that the module at hand names in the same library, listed once.
  // The top's key is counted by overlaps() alone: no module's data folder
  // is the top, whose DataPath is refused.
  bool usedByAnother(const std::u16string& folder, const std::u16string& own) const;

 private:
  // How many folders of the index but the top overlap `folder`, counted up
  // to `most`.
  std::size_t overlapping(const std::u16string& folder, std::size_t most) const;

  std::map<std::string, std::size_t> folders;  // by key: how many
};

// True when the two device directories are one, or one lies inside the
// other: compared by their names without regard to case.
bool foldersOverlap(const std::u16string& a, const std::u16string& b);

// True when the two device directories are one, by their names without
// regard to case.
bool sameFolder(const std::u16string& a, const std::u16string& b);

}  // namespace zm
