#pragma once

#include <filesystem>
#include <string>

namespace zm {

// A fresh empty folder for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return folder; }

 private:
  std::filesystem::path folder;
};

// The folder that holds this test program, and the test tools beside it.
std::filesystem::path programFolder();

// Makes `link`, a path relative to the current directory, a link to the
// directory `target` (relative to the link's folder, "/" as separator) the one
// way wine can: a Unix symbolic link, made by starting the Unix program ln,
// which wine lists as a directory reparse point, the way Windows lists a
// junction. False where that cannot be done.
bool makeDirectoryLink(const std::string& target, const std::string& link);
// Removes such a link, if it is there: wine cannot through the Windows calls.
bool removeDirectoryLink(const std::string& link);

void writeText(const std::filesystem::path& path, const std::string& content);
std::string readText(const std::filesystem::path& path);

}  // namespace zm
