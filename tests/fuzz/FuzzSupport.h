#pragma once

#include <map>
#include <string>

#include "platform/LocalServices.h"

namespace zm {

// What an error box would have shown. The fuzz targets' error box, installed
// before the first input, throws it, so that the fatal end of one input ends
// that input only, and the handles the failing operation held are given back
// on the way out, as they must be.
struct ReportedError {
  std::string caption;
  std::string message;
};

// Local files in memory, in one flat map from path to contents. Files can be
// created only in the directories named by addDirectory. Installs itself.
class MemoryLocalServices : public LocalServices {
 public:
  MemoryLocalServices();
  ~MemoryLocalServices() override;

  void reset();
  void addDirectory(const std::string& path) { directories[path] = true; }
  void put(const std::string& path, std::string content) { files[path] = std::move(content); }
  const std::map<std::string, std::string>& contents() const { return files; }
  std::size_t openHandles() const { return handles.size(); }

  LocalHandle openForReading(const char* path) override;
  LocalHandle createForWriting(const char* path) override;
  bool readFile(LocalHandle file, void* buffer, std::uint32_t size,
                std::uint32_t& bytesRead) override;
  bool writeFile(LocalHandle file, const void* data, std::uint32_t size,
                 std::uint32_t& bytesWritten) override;
  bool closeFile(LocalHandle file) override;
  LocalHandle findFirstFile(const char*, LocalFindData&) override { return invalidLocalHandle; }
  FindStep findNextFile(LocalHandle, LocalFindData&) override { return FindStep::failed; }
  void findClose(LocalHandle) override {}
  Deletion deleteFile(const char* path) override {
    return files.erase(path) == 1 ? Deletion::deleted : Deletion::failed;
  }
  Deletion removeDirectory(const char*) override { return Deletion::failed; }
  bool replaceFile(const char* from, const char* to) override {
    const auto moved = files.find(from);
    if (moved == files.end()) return false;
    files[to] = std::move(moved->second);
    files.erase(from);
    return true;
  }
  bool createDirectory(const char* path) override;
  Presence directoryExists(const char* path) override {
    return directories.count(path) == 1 ? Presence::there : Presence::absent;
  }
  LocalEntry entryOf(const char* path) override {
    if (directories.count(path) == 1) return LocalEntry::directory;
    return files.count(path) == 1 ? LocalEntry::file : LocalEntry::none;
  }
  ProcessStart startProcess(const char*, const char*, StartedProcess&) override {
    return ProcessStart::failed;
  }
  ProcessEnd waitForProcess(LocalHandle) override { return ProcessEnd::exited; }
  void closeHandle(LocalHandle) override {}
  bool waitForEvent(std::uint32_t, std::uint32_t) override { return false; }
  std::uint32_t createSignalledEvent() override { return 0; }
  void closeEvent(std::uint32_t) override {}
  std::size_t currentDirectoryLength() override { return 0; }
  std::string currentDirectory() override { return "."; }
  Locking lockFile(const char*, LocalHandle&) override { return Locking::failed; }
  Deletion deleteLockedFile(const char*, LocalHandle) override { return Deletion::failed; }
  void pause(std::uint32_t) override {}
  bool identifyProcess(LocalHandle, ProcessIdentity&) override { return false; }
  bool processRuns(const ProcessIdentity&) override { return false; }
  bool rewriteLockedFile(LocalHandle, const void*, std::uint32_t) override { return false; }
  bool readLockedFile(LocalHandle, void*, std::uint32_t, std::uint32_t&) override { return false; }

 private:
  struct Open {
    std::string path;
    std::size_t offset;
  };
  LocalServices& previous;
  std::map<std::string, std::string> files;
  std::map<std::string, bool> directories;
  std::map<LocalHandle, Open> handles;
  LocalHandle nextHandle = 1;
};

// Aborts with the reason when a promise does not hold, which libFuzzer
// reports as a crash with the input that broke it.
void require(bool holds, const char* promise);

}  // namespace zm
