#include "transfer/locallibrary.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/LocalServices.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/messages.h"
#include "transfer/text.h"

namespace zm {

namespace {

constexpr char dataPathKey[] = "DataPath=.";
constexpr std::size_t dataPathKeyLength = std::char_traits<char>::length(dataPathKey);
constexpr std::uint32_t readPiece = 10000;

// The text of a local file up to its end or its first zero byte,
// terminated; false when a read fails. Such a text is never used: cut short
// it could end inside the entry and name a folder above the module's own.
bool readText(LocalHandle file, std::vector<char>& text) {
  char piece[readPiece];
  std::uint32_t got = 0;
  for (;;) {
    if (!localServices().readFile(file, piece, readPiece, got)) return false;
    if (got == 0) break;
    const void* zero = std::memchr(piece, 0, got);
    const std::size_t keep = zero == nullptr ? got : static_cast<const char*>(zero) - piece;
    text.insert(text.end(), piece, piece + keep);
    if (zero != nullptr) break;
  }
  text.push_back(0);
  return true;
}

}  // namespace

bool isDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool localFileExists(const char* path) {
  // Desktop names ignore case, as on Windows: the search finds the file under
  // any spelling (the path holds no wildcard), and it exists when a file of
  // that name opens for reading.
  LocalSearch search;
  if (!search.start(path)) return false;
  const char* const separator = std::strrchr(path, '\\');
  const std::size_t directoryLength = separator == nullptr ? 0 : separator + 1 - path;
  for (const LocalFindData& entry : search) {
    NarrowPath found;
    if (entry.isDirectory || !found.append(path, directoryLength) || !found.append(entry.name))
      continue;
    LocalFile file(localServices().openForReading(found.c_str()));
    if (file.valid()) return true;
  }
  return false;
}

DataPathEntry readDataPathEntry(const DeviceChar* name) {
  NarrowPath path;
  localConfigurationFile(path, name);

  DataPathEntry entry;
  LocalFile file(localServices().openForReading(path.c_str()));
  if (!file.valid()) return entry;
  std::vector<char> text;
  entry.read = DataPathEntry::Read::unread;
  if (!readText(file.get(), text)) return entry;
  file.close();

  entry.read = DataPathEntry::Read::missing;
  const char* key = findNoCase(text.data(), dataPathKey);
  if (key == nullptr) return entry;
  entry.read = DataPathEntry::Read::found;

  // The value runs to the end of its line. The data directory lies between
  // its first character and its last separator, "/" or "\\" as some
  // libraries write it: a value that names a file prefix
  // (./modules/indexed/glossary/glossary) gives the folder that holds the files.
  const char* value = key + dataPathKeyLength;
  const std::size_t valueLength = std::strcspn(value, "\r\n");
  std::size_t dirLength = 0;
  for (std::size_t i = valueLength; i > 1; --i) {
    if (value[i - 1] == '/' || value[i - 1] == '\\') {
      dirLength = i - 2;
      break;
    }
  }
  entry.directory.assign(value + 1, dirLength);
  return entry;
}

namespace {

// The directory of the entry in `dir`, or the box that tells why there is none.
void directoryOf(const DataPathEntry& entry, NarrowPath& dir) {
  if (entry.read == DataPathEntry::Read::unopened)
    reportError(messages::processFailed, messages::cannotReadModsD);
  if (entry.read != DataPathEntry::Read::found)
    reportError(messages::processFailed, messages::noDataPath);
  const std::string& text = entry.directory;
  if (text.size() > dir.limit()) reportPathTooLong({text.c_str()});
  dir.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char separated = (text[i] == '/' && i > 0) ? '\\' : text[i];
    dir.append(&separated, 1);
  }
}

}  // namespace

void readDataPath(const DeviceChar* name, NarrowPath& dir) {
  directoryOf(readDataPathEntry(name), dir);
}

bool deletePatiently(const char* path, bool isDirectory, Cleanup& cleanup) {
  LocalServices& local = localServices();
  for (;;) {
    const Deletion result = isDirectory ? local.removeDirectory(path) : local.deleteFile(path);
    if (result == Deletion::deleted) return true;
    if (result == Deletion::failed || cleanup.waited >= Cleanup::patience) break;
    local.pause(Cleanup::retryPause);
    cleanup.waited += Cleanup::retryPause;
  }
  // The path came from a buffer of the same capacity.
  cleanup.stuck.assign(path);
  return false;
}

bool deleteLocalTree(const char* dir, const RefuseTooLong& refuse, Cleanup& cleanup) {
  NarrowPath pattern;
  NarrowPath entryPath;
  if (!pattern.assign(dir) || !pattern.append("\\*")) {
    refuse(dir, "*");
    return false;
  }
  entryPath.append(pattern.c_str(), pattern.length() - 1);
  const std::size_t prefixLength = entryPath.length();
  // Only the top directory keeps a file; the walk below it deletes all.
  const char* const kept = cleanup.kept;
  cleanup.kept = nullptr;
  bool keeps = false;

  LocalSearch search;
  if (!search.start(pattern.c_str())) {
    cleanup.stuck.assign(dir);
    return false;
  }

  for (const LocalFindData& entry : search) {
    if (isDotEntry(entry.name)) continue;
    if (kept != nullptr && !entry.isDirectory && std::strcmp(entry.name, kept) == 0) {
      keeps = true;
      continue;
    }
    entryPath.truncate(prefixLength);
    if (!entryPath.append(entry.name)) {
      refuse(dir, entry.name);
      return false;
    }
    const bool deleted = entry.isDirectory ? deleteLocalTree(entryPath.c_str(), refuse, cleanup)
                                           : deletePatiently(entryPath.c_str(), false, cleanup);
    if (!deleted) return false;
  }
  if (search.failed()) {
    cleanup.stuck.assign(dir);
    return false;
  }
  search.close();
  return keeps || deletePatiently(dir, true, cleanup);
}

DataRefusal refusalOf(const char* dataDirectory) {
  if (*dataDirectory == 0) return DataRefusal::libraryRoot;
  if (*dataDirectory == '\\' || *dataDirectory == '/') return DataRefusal::fromTheTop;
  if (std::strchr(dataDirectory, ':') != nullptr) return DataRefusal::driveOrStream;
  // The configuration folder is the library's index, never a module's data:
  // clearing it would take every module off the device.
  if (namesConfigurationFolder(dataDirectory, std::strcspn(dataDirectory, "\\/")))
    return DataRefusal::configurationFolder;
  for (const char* part = dataDirectory; *part != 0;) {
    const std::size_t length = std::strcspn(part, "\\/");
    if (length == 2 && part[0] == '.' && part[1] == '.') return DataRefusal::leavesTheLibrary;
    part += length;
    if (*part != 0) ++part;
  }
  return DataRefusal::none;
}

const NarrowPath* DataDirectory::folder() const {
  return refused == DataRefusal::none ? &text : nullptr;
}

DataDirectory dataDirectoryOf(const DataPathEntry& entry) {
  DataDirectory directory;
  // readDataPath leaves a leading "/" as it stands, so that the check sees it.
  directoryOf(entry, directory.text);
  directory.refused = refusalOf(directory.text.c_str());
  return directory;
}

DataDirectory readDataDirectory(const DeviceChar* name) {
  return dataDirectoryOf(readDataPathEntry(name));
}

}  // namespace zm
