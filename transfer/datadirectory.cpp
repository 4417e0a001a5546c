// The DataPath entry of a local configuration file, the data directory it
// names and the check of that directory. Reads the local mods.d through
// LocalServices; never reaches the device.

#include "transfer/datadirectory.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/LocalServices.h"
#include "transfer/boxes.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/paths.h"
#include "transfer/text.h"

namespace zm {

namespace {

// The key, with the dot that begins every value the download program writes.
constexpr auto dataPathKey = layoutName("DataPath=.");
// The value's first character, the "/" after the dot, is no part of the folder.
constexpr std::size_t valueLead = 1;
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

// The entry DataPath itself: the key at the start of a line, never the end
// of a longer key (OldDataPath) that comes first.
const char* findKeyAtLineStart(const char* text) {
  for (const char* at = text; (at = findNoCase(at, dataPathKey.c_str())) != nullptr; ++at)
    if (at == text || at[-1] == '\n' || at[-1] == '\r') return at;
  return nullptr;
}

// True when `folder` is a folder of the working library, or a link where
// one could be. Where the system cannot tell, neither reading of the value
// is safe: the module gets its box.
bool namesLocalFolder(const std::string& folder) {
  const LocalEntry entry = localServices().entryOf(folder.c_str());
  if (entry == LocalEntry::unknown) reportError(boxes::cannotReadModule);
  return entry == LocalEntry::directory || entry == LocalEntry::link;
}

// The `length` characters of `text` as a folder's path, "/" read as "\\".
std::string withBackslashes(const char* text, std::size_t length) {
  std::string folder(text, length);
  std::replace(folder.begin(), folder.end(), layout::otherSeparator, layout::separatorCharacter);
  return folder;
}

// The length of the data directory in `text`, the value after its first
// character. A value that ends in a separator names the folder before it. One
// without names the folder it spells out when `hasFolder` finds it (the
// download program put the module's files there), and otherwise
// the folder up to its last separator, its last name being the prefix of the
// module's file names (./modules/indexed/glossary/glossary). A value that
// ends in a blank or a dot keeps the last rule: Windows would read the name
// without them.
std::size_t dataDirectoryLength(const char* text, std::size_t length,
                                const FolderPresence& hasFolder) {
  if (length > 0 && std::strchr("/\\ .", text[length - 1]) == nullptr &&
      hasFolder(withBackslashes(text, length)))
    return length;
  for (std::size_t i = length; i > 0; --i)
    if (isSeparator(text[i - 1])) return i - 1;
  return 0;
}

// What of a value can name the folder: all of it after its first character.
std::string_view folderPart(const std::string& value) {
  if (value.empty()) return {value.c_str(), 0};
  return {value.c_str() + valueLead, value.size() - valueLead};
}

// The directory of the entry in `dir`, or the box that tells why there is
// none.
void directoryOf(const DataPathEntry& entry, NarrowPath& dir, const FolderPresence& hasFolder) {
  if (entry.read == DataPathEntry::Read::unopened) reportError(boxes::cannotReadModsD);
  if (entry.read != DataPathEntry::Read::found) reportError(boxes::noDataPath);
  const std::string_view part = folderPart(entry.value);
  const char* const text = part.data();
  const std::size_t length = dataDirectoryLength(text, part.size(), hasFolder);
  if (length > dir.limit()) reportPathTooLong({std::string(text, length).c_str()});
  dir.clear();
  for (std::size_t i = 0; i < length; ++i) {
    const char separated =
        (text[i] == layout::otherSeparator && i > 0) ? layout::separatorCharacter : text[i];
    dir.append(&separated, 1);
  }
}

}  // namespace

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
  const char* value = key + dataPathKey.length;
  entry.value.assign(value, std::strcspn(value, "\r\n"));
  return entry;
}

void readDataPath(const DeviceChar* name, NarrowPath& dir) {
  directoryOf(readDataPathEntry(name), dir, namesLocalFolder);
}

DataRefusal refusalOf(const char* dataDirectory) {
  if (*dataDirectory == 0) return DataRefusal::libraryRoot;
  if (isSeparator(*dataDirectory)) return DataRefusal::fromTheTop;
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
  return dataDirectoryWhere(entry, namesLocalFolder);
}

DataDirectory dataDirectoryWhere(const DataPathEntry& entry, const FolderPresence& hasFolder) {
  DataDirectory directory;
  // readDataPath leaves a leading "/" as it stands, so that the check sees it.
  directoryOf(entry, directory.text, hasFolder);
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
