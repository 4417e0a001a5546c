#pragma once

// A small storage card that fills up for real: a tmpfs of a given size
// mounted on a folder, which only root may do. POSIX only.

#include <filesystem>
#include <string>

namespace zm {

class SmallCard {
 public:
  // Mounts a tmpfs of `size` ("3700k") on the folder `at`, made if missing.
  SmallCard(const std::filesystem::path& at, const std::string& size);
  // Unmounts it lazily, so that a file still open does not keep it.
  ~SmallCard();
  SmallCard(const SmallCard&) = delete;
  SmallCard& operator=(const SmallCard&) = delete;

  // False when it could not be mounted: not root, or no tmpfs.
  bool mounted() const { return isMounted; }
  // Why it could not be mounted.
  const std::string& failure() const { return why; }

 private:
  std::filesystem::path folder;
  bool isMounted = false;
  std::string why;
};

}  // namespace zm
