#pragma once

// The desktop's services with faults on demand, and a log of the calls made
// to them, for the tests that make the desktop fail where a real one may.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/LocalServices.h"
#include "tests/support/ErrorBoxOnStderr.h"
#include "tests/support/FaultPlan.h"

namespace zm {

enum class LocalOp {
  openForReading,
  createForWriting,
  readFile,
  writeFile,
  closeFile,
  findFirstFile,
  findNextFile,
  deleteFile,
  removeDirectory,
  replaceFile,
  createDirectory,
  directoryExists,
  startProcess,
  waitForProcess,
  waitForEvent,
  lockFile,
  deleteLockedFile,
  entryOf,
  identifyProcess,
  processRuns,
  rewriteLockedFile,
  readLockedFile,
};

// The platform's own services, with faults on demand: an operation fails on
// its nth call, or on every call whose path holds a given text; a write can
// be made short. A failed start reports `startFailure`; a failed wait for a
// process waits, then reports a crash. It logs every call that names a path or a handle opened
// with one. Installs itself for the lifetime of the object.
class FaultyLocalServices : public LocalServices,
                            public FaultPlan<LocalOp>,
                            public KnowsOpenHandles {
 public:
  FaultyLocalServices();
  ~FaultyLocalServices() override;

  void shortenWrites(std::uint32_t by) { writeShortfall = by; }
  void failStartsAs(ProcessStart failure) { startFailure = failure; }
  // Each wait for an event writes "wait <milliseconds>" to stderr.
  void announceWaits() { announce = true; }
  // Reports a current directory of this length instead of the real one, for
  // the deep folders that only Windows limits.
  void pretendCurrentDirectoryLength(std::size_t length) { pretendedLength = length; }
  // Reports this path as the current directory's, for folders a test cannot
  // make, such as the one Explorer runs a program from inside a zip.
  void pretendCurrentDirectory(const std::string& path) { pretendedDirectory = path; }
  // Deletions of paths that hold `text` find them held by another program
  // until the pauses since the start have come to `milliseconds`; pauses
  // only count. Each call adds one such hold.
  void holdPath(const std::string& text, std::uint32_t milliseconds);
  std::uint32_t paused() const { return pausedFor; }
  // The local folder `path` ("\\" between names, any letter case) as a
  // user sees it who may not list it (mode 000): it cannot be listed, and
  // nothing in it can be looked at, opened or deleted.
  void lockFolder(const std::string& path);

  // "op path" for each call that names a path, in call order; a read or
  // write names the file's path, a search step the search's pattern.
  const std::vector<std::string>& log() const { return calls; }
  // The files and searches open, by path and pattern, but for the lock.
  std::vector<std::string> stillOpen() const override;

  LocalHandle openForReading(const char* path) override;
  LocalHandle createForWriting(const char* path) override;
  bool readFile(LocalHandle file, void* buffer, std::uint32_t size,
                std::uint32_t& bytesRead) override;
  bool writeFile(LocalHandle file, const void* data, std::uint32_t size,
                 std::uint32_t& bytesWritten) override;
  // A close that is to fail closes the file all the same.
  bool closeFile(LocalHandle file) override;
  LocalHandle findFirstFile(const char* pattern, LocalFindData& entry) override;
  FindStep findNextFile(LocalHandle search, LocalFindData& entry) override;
  void findClose(LocalHandle search) override;
  Deletion deleteFile(const char* path) override;
  Deletion removeDirectory(const char* path) override;
  bool replaceFile(const char* from, const char* to) override;
  bool createDirectory(const char* path) override;
  // A failing call cannot tell: `unknown`.
  Presence directoryExists(const char* path) override;
  LocalEntry entryOf(const char* path) override;
  ProcessStart startProcess(const char* application, const char* commandLine,
                            StartedProcess& started) override;
  ProcessEnd waitForProcess(LocalHandle process) override;
  void closeHandle(LocalHandle handle) override;
  bool waitForEvent(std::uint32_t event, std::uint32_t milliseconds) override;
  std::uint32_t createSignalledEvent() override;
  void closeEvent(std::uint32_t event) override;
  std::size_t currentDirectoryLength() override;
  std::string currentDirectory() override;
  Locking lockFile(const char* path, LocalHandle& locked) override;
  Deletion deleteLockedFile(const char* path, LocalHandle locked) override;
  void pause(std::uint32_t milliseconds) override;
  // A failing call tells nothing: false.
  bool identifyProcess(LocalHandle process, ProcessIdentity& identity) override;
  bool processRuns(const ProcessIdentity& identity) override;
  bool rewriteLockedFile(LocalHandle locked, const void* data, std::uint32_t size) override;
  bool readLockedFile(LocalHandle locked, void* buffer, std::uint32_t size,
                      std::uint32_t& bytesRead) override;

 private:
  // Logs the call, counts it and tells whether it is to fail.
  bool fails(LocalOp op, const char* name = nullptr, const std::string& path = std::string());
  const std::string& pathOf(LocalHandle handle) const;
  // The deletion of `path` as the plan has it: failed, held, or not decided here.
  bool deletionFails(LocalOp op, const char* name, const char* path, Deletion& result);
  // True for a path inside the locked folder, or also the folder itself.
  bool locked(const std::string& path, bool itself = false) const;

  LocalServices& real;
  std::map<LocalHandle, std::string> opened;  // files and searches, by handle
  std::set<LocalHandle> locks;                // of those, the files locked
  std::vector<std::string> calls;
  std::uint32_t writeShortfall = 0;
  ProcessStart startFailure = ProcessStart::failed;
  bool announce = false;
  std::optional<std::size_t> pretendedLength;
  std::optional<std::string> pretendedDirectory;
  std::vector<std::pair<std::string, std::uint32_t>> holds;  // path text, held until
  std::uint32_t pausedFor = 0;
  std::string lockedFolder;  // folded, empty for none
};

}  // namespace zm
