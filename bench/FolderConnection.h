#pragma once

#include <filesystem>

namespace zm::bench {

// The platform's folder device, connected to `folder` while the object lives.
class FolderConnection {
 public:
  explicit FolderConnection(const std::filesystem::path& folder);
  ~FolderConnection();
  FolderConnection(const FolderConnection&) = delete;
  FolderConnection& operator=(const FolderConnection&) = delete;
};

}  // namespace zm::bench
