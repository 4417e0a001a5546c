#pragma once

#include <filesystem>
#include <string>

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

void writeText(const std::filesystem::path& path, const std::string& content);
std::string readText(const std::filesystem::path& path);
