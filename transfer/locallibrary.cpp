#include "transfer/locallibrary.h"

#include <algorithm>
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

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The entry DataPath itself: the key at the start of a line, never the end
// of a longer key (OldDataPath) that comes first.
const char* findKeyAtLineStart(const char* text) {
  for (const char* at = text; (at = findNoCase(at, dataPathKey)) != nullptr; ++at)
    if (at == text || at[-1] == '\n' || at[-1] == '\r') return at;
  return nullptr;
}

// True when the local path `text` of `length` characters, "/" read as "\\",
// is a folder of the working library, or a link where one could be.
bool namesLocalFolder(const char* text, std::size_t length) {
  std::string folder(text, length);
  std::replace(folder.begin(), folder.end(), '/', '\\');
  const LocalEntry entry = localServices().entryOf(folder.c_str());
  return entry == LocalEntry::directory || entry == LocalEntry::link;
}

// The length of the data directory in `text`, the value after its first
// character. A value that ends in a separator names the folder before it. One
// without names the folder it spells out when the working library has that
// folder (the download program put the module's files there), and otherwise
// the folder up to its last separator, its last name being the prefix of the
// module's file names (./modules/indexed/glossary/glossary). A value that
// ends in a blank or a dot keeps the last rule: Windows would read the name
// without them.
std::size_t dataDirectoryLength(const char* text, std::size_t length) {
  if (length > 0 && std::strchr("/\\ .", text[length - 1]) == nullptr &&
      namesLocalFolder(text, length))
    return length;
  for (std::size_t i = length; i > 0; --i)
    if (isSeparator(text[i - 1])) return i - 1;
  return 0;
}

}  // namespace

bool isDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool passesThroughLink(const char* path) {
  std::string prefix;
  for (const char* c = path;; ++c) {
    if (*c == 0 || isSeparator(*c)) {
      if (!prefix.empty() && localServices().entryOf(prefix.c_str()) == LocalEntry::link)
        return true;
      if (*c == 0) return false;
    }
    prefix += *c;
  }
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
  const char* key = findKeyAtLineStart(text.data());
  if (key == nullptr) return entry;
  entry.read = DataPathEntry::Read::found;

  // The value runs to the end of its line.
  const char* value = key + dataPathKeyLength;
  entry.value.assign(value, std::strcspn(value, "\r\n"));
  return entry;
}

namespace {

// The directory of the entry in `dir`, or the box that tells why there is
// none. The value's first character, the "/" after the dot, is no part of
// the folder.
void directoryOf(const DataPathEntry& entry, NarrowPath& dir) {
  if (entry.read == DataPathEntry::Read::unopened)
    reportError(messages::processFailed, messages::cannotReadModsD);
  if (entry.read != DataPathEntry::Read::found)
    reportError(messages::processFailed, messages::noDataPath);
  const std::string& value = entry.value;
  const char* const text = value.empty() ? value.c_str() : value.c_str() + 1;
  const std::size_t length = dataDirectoryLength(text, value.empty() ? 0 : value.size() - 1);
  if (length > dir.limit()) reportPathTooLong({std::string(text, length).c_str()});
  dir.clear();
  for (std::size_t i = 0; i < length; ++i) {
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

namespace {

bool deleteTreeBelow(const char* dir, const RefuseTooLong& refuse, Cleanup& cleanup) {
  NarrowPath pattern;
  NarrowPath entryPath;
  if (!pattern.assign(dir) || !pattern.append("\\*")) {
    refuse(dir, "*");
    return false;
  }
  entryPath.append(pattern.c_str(), pattern.length() - 1);
  const std::size_t prefixLength = entryPath.length();
  // Only the top directory keeps a file; the walk below it deletes all.
  const bool keepsOwnFiles = cleanup.keepsOwnFiles;
  cleanup.keepsOwnFiles = false;
  bool keeps = false;

  LocalSearch search;
  if (!search.start(pattern.c_str())) {
    cleanup.stuck.assign(dir);
    return false;
  }

  for (const LocalFindData& entry : search) {
    if (isDotEntry(entry.name)) continue;
    if (keepsOwnFiles && !entry.isDirectory && isWorkingLibraryFile(dir, entry.name)) {
      keeps = true;
      continue;
    }
    entryPath.truncate(prefixLength);
    if (!entryPath.append(entry.name)) {
      refuse(dir, entry.name);
      return false;
    }
    const bool deleted = entry.isDirectory ? deleteTreeBelow(entryPath.c_str(), refuse, cleanup)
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

}  // namespace

bool deleteLocalTree(const char* dir, const RefuseTooLong& refuse, Cleanup& cleanup) {
  // A listing through a link would list, and the walk delete, its target.
  if (localServices().entryOf(dir) == LocalEntry::link) {
    cleanup.keepsOwnFiles = false;
    return deletePatiently(dir, false, cleanup);
  }
  return deleteTreeBelow(dir, refuse, cleanup);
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

DataDirectory dataDirectoryIfNamed(const DataPathEntry& entry) {
  if (entry.read != DataPathEntry::Read::missing) return dataDirectoryOf(entry);
  DataDirectory directory;
  directory.refused = DataRefusal::noEntry;
  return directory;
}

DataDirectory readDataDirectory(const DeviceChar* name) {
  return dataDirectoryOf(readDataPathEntry(name));
}

}  // namespace zm
