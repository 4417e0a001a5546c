// Tests of local files and paths, through LocalServices.

#include "transfer/localfiles.h"

#include <cstring>
#include <string>

#include "platform/LocalServices.h"
#include "transfer/PathBuffer.h"
#include "transfer/handles.h"
#include "transfer/layout.h"

namespace zm {

bool isDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

namespace {

// An entry the system cannot tell may be a link as well.
bool mayBeLink(LocalEntry entry) {
  return entry == LocalEntry::link || entry == LocalEntry::unknown;
}

}  // namespace

bool passesThroughLink(const char* path) {
  std::string prefix;
  for (const char* c = path;; ++c) {
    if (*c == 0 || isSeparator(*c)) {
      if (!prefix.empty() && mayBeLink(localServices().entryOf(prefix.c_str()))) return true;
      if (*c == 0) return false;
    }
    prefix += *c;
  }
}

Presence localFileExists(const char* path) {
  const char* const separator = std::strrchr(path, layout::separatorCharacter);
  const std::size_t directoryLength = separator == nullptr ? 0 : separator + 1 - path;
  // A search that finds nothing tells nothing of a folder that cannot be listed.
  const std::string folder = separator == nullptr ? "." : std::string(path, separator);
  const Presence listed = localServices().directoryExists(folder.c_str());
  if (listed != Presence::there) return listed;
  // Desktop names ignore case, as on Windows: the search finds the file under
  // any spelling (the path holds no wildcard), and it is there when a file of
  // that name opens for reading.
  LocalSearch search;
  if (!search.start(path)) return Presence::absent;
  Presence answer = Presence::absent;
  for (const LocalFindData& entry : search) {
    NarrowPath found;
    if (entry.isDirectory || !found.append(path, directoryLength) || !found.append(entry.name))
      continue;
    LocalFile file(localServices().openForReading(found.c_str()));
    if (file.valid()) return Presence::there;
    // Listed but not opened: held by another program, or without the right to read.
    answer = Presence::unknown;
  }
  return search.failed() ? Presence::unknown : answer;
}

}  // namespace zm
