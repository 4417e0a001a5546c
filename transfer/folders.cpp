// The index of the device folders in use and the comparison of folders by
// their folded names. Uses the case fold and the layout's separator alone.

#include "transfer/folders.h"

#include <algorithm>
#include <vector>

#include "platform/CaseFold.h"
#include "transfer/layout.h"

namespace zm {

namespace {

// The folded names of a directory path, one per component; empty
// components (doubled separators) name nothing.
std::vector<std::u16string> componentsOf(const std::u16string& path) {
  std::vector<std::u16string> components(1);
  for (char16_t c : path) {
    if (isSeparator(c)) {
      if (!components.back().empty()) components.emplace_back();
    } else {
      components.back().push_back(foldCase(c));
    }
  }
  if (components.back().empty()) components.pop_back();
  return components;
}

// The keys (foldedKey) of a folder's names, each followed by "\\": the keys
// of the folders around it are the beginnings of its own that end in "\\",
// and those inside it begin with it. The top's key is empty.
std::string keyOf(const std::u16string& folder) {
  std::string key;
  for (const std::u16string& name : componentsOf(folder))
    key += foldedKey(name) + layout::separatorCharacter;
  return key;
}

}  // namespace

bool foldersOverlap(const std::u16string& a, const std::u16string& b) {
  const std::vector<std::u16string> first = componentsOf(a);
  const std::vector<std::u16string> second = componentsOf(b);
  const std::size_t shared = std::min(first.size(), second.size());
  return std::equal(first.begin(), first.begin() + shared, second.begin());
}

bool sameFolder(const std::u16string& a, const std::u16string& b) {
  return componentsOf(a) == componentsOf(b);
}

DeviceFolders::DeviceFolders(std::initializer_list<std::u16string> inUse) {
  for (const std::u16string& folder : inUse) push_back(folder);
}

void DeviceFolders::push_back(const std::u16string& folder) { ++folders[keyOf(folder)]; }

std::size_t DeviceFolders::overlapping(const std::u16string& folder, std::size_t most) const {
  const std::string key = keyOf(folder);
  std::size_t count = 0;
  for (std::size_t end = 0; end < key.length(); ++end) {
    if (!isSeparator(key[end])) continue;
    const auto around = folders.find(key.substr(0, end + 1));
    if (around != folders.end()) count += around->second;
  }
  for (auto inside = folders.upper_bound(key);
       count < most && inside != folders.end() && inside->first.compare(0, key.length(), key) == 0;
       ++inside)
    count += inside->second;
  return count;
}

bool DeviceFolders::overlaps(const std::u16string& folder) const {
  // The top in use lies around every folder.
  if (folders.count("") != 0) return true;
  return overlapping(folder, 1) > 0;
}

bool DeviceFolders::usedByAnother(const std::u16string& folder, const std::u16string& own) const {
  const std::size_t others = foldersOverlap(own, folder) ? 1 : 0;
  return overlapping(folder, others + 1) > others;
}

}  // namespace zm
