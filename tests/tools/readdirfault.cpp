// Preloaded into the program under test: one listing of a chosen directory
// breaks off with an I/O error, as on a failing disk. ZM_READDIR_FAULT holds
// "<directory> <listing> <entries>": the <listing>th listing of the directory
// opened by exactly that path (relative or absolute, blanks and all; one
// opened by descriptor goes by its absolute path) gives <entries> entries
// other than "." and "..", and then readdir fails with EIO.
//
// ZM_READ_FAULT holds a (relative) path: every read from a file opened by
// exactly that path fails with EIO, as a bad sector of a regular file does.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

struct Fault {
  std::string directory;
  int listing = 0;
  long entries = 0;
  int listingsSeen = 0;
};

struct Watched {
  bool started = false;
  bool doomed = false;
  long given = 0;
};

Fault parsed(const std::string& whole) {
  Fault f;
  // The two numbers last: the directory is all before them.
  const std::size_t second = whole.rfind(' ');
  const std::size_t first = second == std::string::npos ? second : whole.rfind(' ', second - 1);
  if (first != std::string::npos) {
    std::istringstream(whole.substr(first)) >> f.listing >> f.entries;
    f.directory = whole.substr(0, first);
  }
  return f;
}

// A process that sets the variable anew (a test) counts listings afresh.
Fault& fault() {
  static auto* chosen = new Fault;
  static auto* chosenBy = new std::string;
  const char* text = std::getenv("ZM_READDIR_FAULT");
  const std::string now = text == nullptr ? "" : text;
  if (now != *chosenBy) {
    *chosen = parsed(now);
    *chosenBy = now;
  }
  return *chosen;
}

std::map<DIR*, Watched>& watched() {
  static auto* directories = new std::map<DIR*, Watched>;
  return *directories;
}

bool isDot(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void watchIfChosen(DIR* directory, std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (directory != nullptr && !fault().directory.empty() && path == fault().directory)
    watched()[directory] = Watched{};
}

}  // namespace

std::set<int>& doomedFiles() {
  static auto* files = new std::set<int>;
  return *files;
}

// Notes the descriptor of the file the fault names.
int watchedOpen(const char* path, int fd) {
  const char* chosen = std::getenv("ZM_READ_FAULT");
  if (fd >= 0 && chosen != nullptr && std::strcmp(path, chosen) == 0) doomedFiles().insert(fd);
  return fd;
}

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = next<int (*)(const char*, int, ...)>("open");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  return watchedOpen(path, real(path, flags, mode));
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (doomedFiles().count(fd) != 0) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, size);
}

extern "C" int close(int fd) {
  static const auto real = next<int (*)(int)>("close");
  doomedFiles().erase(fd);
  return real(fd);
}

extern "C" DIR* opendir(const char* name) {
  static const auto real = next<DIR* (*)(const char*)>("opendir");
  DIR* directory = real(name);
  watchIfChosen(directory, name);
  return directory;
}

// The C++ library lists a directory it opened itself, by descriptor: it is
// known by the absolute path the descriptor has.
extern "C" DIR* fdopendir(int descriptor) {
  static const auto real = next<DIR* (*)(int)>("fdopendir");
  DIR* directory = real(descriptor);
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = readlink(link.c_str(), path, sizeof path);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path)
    watchIfChosen(directory, std::string(path, static_cast<std::size_t>(length)));
  return directory;
}

extern "C" dirent* readdir(DIR* directory) {
  static const auto real = next<dirent* (*)(DIR*)>("readdir");
  auto found = watched().find(directory);
  if (found == watched().end()) return real(directory);
  Watched& listing = found->second;
  if (!listing.started) {
    listing.started = true;
    listing.doomed = ++fault().listingsSeen == fault().listing;
  }
  if (listing.doomed && listing.given == fault().entries) {
    errno = EIO;
    return nullptr;
  }
  dirent* entry = real(directory);
  if (entry != nullptr && listing.doomed && !isDot(entry->d_name)) ++listing.given;
  return entry;
}

extern "C" int closedir(DIR* directory) {
  static const auto real = next<int (*)(DIR*)>("closedir");
  watched().erase(directory);
  return real(directory);
}
