// Tests of local files and paths, through LocalServices.

#include "transfer/localfiles.h"

#include <cstring>
#include <string>

#include "platform/LocalServices.h"
#include "transfer/PathBuffer.h"
#include "transfer/handles.h"

namespace zm {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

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

}  // namespace zm
