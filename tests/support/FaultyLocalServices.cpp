// The desktop's services with faults on demand: each call logged, checked
// against the plan, then made on the platform's services or failed.
#include "tests/support/FaultyLocalServices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace zm {

// Takes the place of the local services, and hands back the platform's own when destroyed. Most
// operations log themselves, ask the fault plan, and only then go to the platform. Handles are
// kept with the path they were opened on, so that reads, writes and searches can be logged and
// failed by path, and so that the error box can learn what is still open. Besides the plan, a
// locked folder refuses access beneath it, and held paths refuse deletion until the pauses add up
// to enough time. Those pauses are only summed, never slept.
FaultyLocalServices::FaultyLocalServices() : real(platformLocalServices()) {
  useLocalServices(*this);
}

FaultyLocalServices::~FaultyLocalServices() { useLocalServices(real); }

std::vector<std::string> FaultyLocalServices::stillOpen() const {
  std::vector<std::string> open;
  // Files and searches are reported alike, since both are entered in the same table; locks are in
  // it too and are left out here.
  for (const auto& handle : opened)
    if (locks.count(handle.first) == 0) open.push_back("local " + handle.second);
  return open;
}

bool FaultyLocalServices::fails(LocalOp op, const char* name, const std::string& path) {
  if (name != nullptr) calls.push_back(std::string(name) + " " + path);
  // Without a name the plan gets no path either, so such a call can fail by its number but not by
  // a path text.
  return FaultPlan::fails(op, name == nullptr ? nullptr : &path);
}

namespace {

// Brings paths to one form, so that "Mods.d/a" and "MODS.D\a" compare equal. The cast to unsigned
// char is needed because toupper is undefined for negative values.
std::string folded(const std::string& path) {
  std::string result = path;
  std::replace(result.begin(), result.end(), '/', '\\');
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

// Stored folded, ready for comparison. The path is to be given without a closing separator,
// because locked() looks for one right after it.
void FaultyLocalServices::lockFolder(const std::string& path) { lockedFolder = folded(path); }

bool FaultyLocalServices::locked(const std::string& path, bool itself) const {
  // Without this, an empty prefix would match any path that begins with a separator.
  if (lockedFolder.empty()) return false;
  const std::string name = folded(path);
  if (itself && name == lockedFolder) return true;
  // With "mods.d" locked, "mods.d/a" is inside, but "mods.dx" is not, for lack of the separator.
  // The length is tested first, so the index stays within the name.
  return name.size() > lockedFolder.size() &&
         name.compare(0, lockedFolder.size(), lockedFolder) == 0 &&
         name[lockedFolder.size()] == '\\';
}

const std::string& FaultyLocalServices::pathOf(LocalHandle handle) const {
  // Static, so the returned reference outlives the call for a handle that is not in the table.
  static const std::string unknown = "?";
  auto found = opened.find(handle);
  return found == opened.end() ? unknown : found->second;
}

LocalHandle FaultyLocalServices::openForReading(const char* path) {
  // The plan is asked before the lock, so an attempt the lock refuses is still logged and counted.
  if (fails(LocalOp::openForReading, "open", path) || locked(path)) return invalidLocalHandle;
  const LocalHandle file = real.openForReading(path);
  if (file != invalidLocalHandle) opened[file] = path;
  return file;
}

LocalHandle FaultyLocalServices::createForWriting(const char* path) {
  if (fails(LocalOp::createForWriting, "create", path) || locked(path)) return invalidLocalHandle;
  const LocalHandle file = real.createForWriting(path);
  if (file != invalidLocalHandle) opened[file] = path;
  return file;
}

bool FaultyLocalServices::readFile(LocalHandle file, void* buffer, std::uint32_t size,
                                   std::uint32_t& bytesRead) {
  if (fails(LocalOp::readFile, "read", pathOf(file))) return false;
  return real.readFile(file, buffer, size, bytesRead);
}

bool FaultyLocalServices::writeFile(LocalHandle file, const void* data, std::uint32_t size,
                                    std::uint32_t& bytesWritten) {
  if (fails(LocalOp::writeFile, "write", pathOf(file))) return false;
  // With a shortfall of 30, a write of 100 passes on 70 and one of 20 passes on 0.
  const std::uint32_t shortened = size > writeShortfall ? size - writeShortfall : 0;
  return real.writeFile(file, data, shortened, bytesWritten);
}

bool FaultyLocalServices::closeFile(LocalHandle file) {
  // Not logged: the tests take the log's last entry for the file's last read or
  // write, which a close follows.
  const std::string path = pathOf(file);
  // Calls the plan directly, past the logging version. The real close below is made even when this
  // one is to fail, so the handle does not stay open.
  const bool failing = FaultPlan::fails(LocalOp::closeFile, &path);
  opened.erase(file);
  locks.erase(file);
  return real.closeFile(file) && !failing;
}

LocalHandle FaultyLocalServices::findFirstFile(const char* pattern, LocalFindData& entry) {
  // A pattern such as "mods.d\*" counts as a path inside the folder, so a locked folder cannot be
  // searched.
  if (fails(LocalOp::findFirstFile, "search", pattern) || locked(pattern))
    return invalidLocalHandle;
  const LocalHandle search = real.findFirstFile(pattern, entry);
  if (search != invalidLocalHandle) opened[search] = pattern;
  return search;
}

FindStep FaultyLocalServices::findNextFile(LocalHandle search, LocalFindData& entry) {
  // A failed step leaves the search open and in the table; the caller still has to close it.
  return fails(LocalOp::findNextFile, "next", pathOf(search)) ? FindStep::failed
                                                              : real.findNextFile(search, entry);
}

void FaultyLocalServices::findClose(LocalHandle search) {
  opened.erase(search);
  real.findClose(search);
}

void FaultyLocalServices::holdPath(const std::string& text, std::uint32_t milliseconds) {
  // The time is compared with the sum of all pauses, not counted from this call: a hold of 300 set
  // after 500 of pauses has already run out.
  holds.emplace_back(text, milliseconds);
}

bool FaultyLocalServices::deletionFails(LocalOp op, const char* name, const char* path,
                                        Deletion& result) {
  // The result is set ahead of each group of checks and means something only when true is
  // returned. A planned fault or a lock comes before a hold, so failed wins over held.
  result = Deletion::failed;
  if (fails(op, name, path) || locked(path)) return true;
  result = Deletion::held;
  // A path held for 200 is still held after pauses of 100 and 50, and is let go once another 50
  // brings the sum to 200.
  for (const auto& [text, until] : holds)
    if (std::string(path).find(text) != std::string::npos && pausedFor < until) return true;
  return false;
}

Deletion FaultyLocalServices::deleteFile(const char* path) {
  Deletion result;
  return deletionFails(LocalOp::deleteFile, "delete", path, result) ? result
                                                                    : real.deleteFile(path);
}

bool FaultyLocalServices::replaceFile(const char* from, const char* to) {
  // Only the destination is logged and matched against the plan's path text.
  return !fails(LocalOp::replaceFile, "replace", to) && real.replaceFile(from, to);
}

Deletion FaultyLocalServices::removeDirectory(const char* path) {
  Deletion result;
  return deletionFails(LocalOp::removeDirectory, "rmdir", path, result)
             ? result
             : real.removeDirectory(path);
}

bool FaultyLocalServices::createDirectory(const char* path) {
  return !fails(LocalOp::createDirectory, "mkdir", path) && real.createDirectory(path);
}

Presence FaultyLocalServices::directoryExists(const char* path) {
  // Passes true so that the locked folder itself is unknown too, not just what lies beneath it.
  return fails(LocalOp::directoryExists, "exists", path) || locked(path, true)
             ? Presence::unknown
             : real.directoryExists(path);
}

LocalEntry FaultyLocalServices::entryOf(const char* path) {
  // Here the locked folder itself can still be asked about; only paths beneath it are unknown.
  return fails(LocalOp::entryOf, "entry", path) || locked(path) ? LocalEntry::unknown
                                                                : real.entryOf(path);
}

ProcessStart FaultyLocalServices::startProcess(const char* application, const char* commandLine,
                                               StartedProcess& started) {
  // The plan sees the application's path, not the command line.
  if (fails(LocalOp::startProcess, "start", application)) return startFailure;
  return real.startProcess(application, commandLine, started);
}

ProcessEnd FaultyLocalServices::waitForProcess(LocalHandle process) {
  // Waits for the real process before asking the plan, so a planned crash does not leave it
  // running behind the test.
  const ProcessEnd end = real.waitForProcess(process);
  return fails(LocalOp::waitForProcess) ? ProcessEnd::crashed : end;
}

void FaultyLocalServices::closeHandle(LocalHandle handle) { real.closeHandle(handle); }

bool FaultyLocalServices::waitForEvent(std::uint32_t event, std::uint32_t milliseconds) {
  // Printed before the plan is asked, so a wait that fails shows as well.
  if (announce) std::fprintf(stderr, "wait %u\n", static_cast<unsigned>(milliseconds));
  return !fails(LocalOp::waitForEvent) && real.waitForEvent(event, milliseconds);
}

std::uint32_t FaultyLocalServices::createSignalledEvent() { return real.createSignalledEvent(); }

void FaultyLocalServices::closeEvent(std::uint32_t event) { real.closeEvent(event); }

std::size_t FaultyLocalServices::currentDirectoryLength() {
  // The length and the directory are pretended independently, so one can be made up while the
  // other stays real.
  return pretendedLength ? *pretendedLength : real.currentDirectoryLength();
}

std::string FaultyLocalServices::currentDirectory() {
  return pretendedDirectory ? *pretendedDirectory : real.currentDirectory();
}

Locking FaultyLocalServices::lockFile(const char* path, LocalHandle& locked) {
  if (fails(LocalOp::lockFile, "lock", path)) return Locking::failed;
  const Locking result = real.lockFile(path, locked);
  // The path serves the later rewrites and rereads; the entry in locks keeps the handle out of
  // stillOpen().
  if (result == Locking::locked) {
    opened[locked] = path;
    locks.insert(locked);
  }
  return result;
}

Deletion FaultyLocalServices::deleteLockedFile(const char* path, LocalHandle locked) {
  // Forgotten before the outcome is known, since the caller gives up the handle either way.
  opened.erase(locked);
  locks.erase(locked);
  Deletion result;
  if (deletionFails(LocalOp::deleteLockedFile, "unlock", path, result)) {
    // The real deletion is not made on this path, so the lock is released here and the file stays
    // on disk.
    real.closeFile(locked);
    return result;
  }
  return real.deleteLockedFile(path, locked);
}

void FaultyLocalServices::pause(std::uint32_t milliseconds) {
  calls.push_back("pause " + std::to_string(milliseconds));
  // Moves the clock that the holds are measured against, so retries can be tested without waiting.
  pausedFor += milliseconds;
}

bool FaultyLocalServices::identifyProcess(LocalHandle process, ProcessIdentity& identity) {
  return !fails(LocalOp::identifyProcess) && real.identifyProcess(process, identity);
}

bool FaultyLocalServices::processRuns(const ProcessIdentity& identity) {
  // A planned fault makes the process look ended. The path text is matched against the decimal id,
  // so "12" also matches 123.
  return !fails(LocalOp::processRuns, "runs", std::to_string(identity.id)) &&
         real.processRuns(identity);
}

bool FaultyLocalServices::rewriteLockedFile(LocalHandle locked, const void* data,
                                            std::uint32_t size) {
  // The path comes from the entry that lockFile made; a handle without one is logged as "?".
  return !fails(LocalOp::rewriteLockedFile, "rewrite", pathOf(locked)) &&
         real.rewriteLockedFile(locked, data, size);
}

bool FaultyLocalServices::readLockedFile(LocalHandle locked, void* buffer, std::uint32_t size,
                                         std::uint32_t& bytesRead) {
  return !fails(LocalOp::readLockedFile, "reread", pathOf(locked)) &&
         real.readLockedFile(locked, buffer, size, bytesRead);
}

}  // namespace zm
