// The desktop services on POSIX, with the Windows behaviour the transfer code
// relies on: "\\" separators, patterns that ignore case, "." and ".." listed.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/LocalServices.h"

extern char** environ;

namespace zm {

namespace {

std::string posixPath(const char* path) {
  std::string converted(path);
  std::replace(converted.begin(), converted.end(), '\\', '/');
  return converted;
}

// Reads are served from a read-ahead buffer: callers read in pieces far
// smaller than suits the disk, and there the cost of each call dominates.
constexpr std::size_t readAhead = 128 * 1024;

struct File {
  int fd;
  std::size_t capacity;
  std::unique_ptr<char[]> ahead;
  std::size_t next = 0;
  std::size_t end = 0;
};

File& fileOf(LocalHandle handle) { return *reinterpret_cast<File*>(handle); }

LocalHandle handleOf(int fd, std::size_t capacity) {
  return reinterpret_cast<LocalHandle>(new File{fd, capacity, nullptr});
}

struct Search {
  DIR* directory;
  int directoryFd;
  std::string pattern;
};

// Fills `entry` with the next name that matches; false at the end or on a
// read error, told apart by errno.
bool nextMatch(Search& search, LocalFindData& entry) {
  for (;;) {
    errno = 0;
    const dirent* found = readdir(search.directory);
    if (found == nullptr) return false;
    if (fnmatch(search.pattern.c_str(), found->d_name, FNM_CASEFOLD) != 0) continue;
    if (std::strlen(found->d_name) >= localNameCapacity) continue;
    // A "\\" in a name would read as a separator in every path made from it.
    if (std::strchr(found->d_name, '\\') != nullptr) continue;
    struct stat status;
    // A link is an entry of its own, never the directory it points at.
    if (fstatat(search.directoryFd, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entry.isDirectory = S_ISDIR(status.st_mode);
    entry.isLink = S_ISLNK(status.st_mode);
    std::strcpy(entry.name, found->d_name);
    return true;
  }
}

// Gives its descriptor back however the block is left.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// A Windows program: its file begins with the "MZ" of an executable image.
bool isWindowsProgram(const std::string& path) {
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  char magic[2] = {};
  return file.fd >= 0 && read(file.fd, magic, sizeof magic) == 2 && magic[0] == 'M' &&
         magic[1] == 'Z';
}

// Starts the Windows program `program` with wine from the search path. Wine
// hands the program its own full path as the first word of its command line,
// whatever it is given, so only the words after the first blank of
// `commandLine` are passed on: the program sees the same arguments as when
// Windows starts it.
bool startUnderWine(const std::string& program, const char* commandLine, pid_t& pid) {
  static constexpr char wine[] = "wine";
  std::vector<std::string> words{wine, program};
  const char* rest = std::strchr(commandLine, ' ');
  while (rest != nullptr) {
    const char* word = rest + 1;
    rest = std::strchr(word, ' ');
    const std::size_t length = rest == nullptr ? std::strlen(word) : std::size_t(rest - word);
    if (length > 0) words.emplace_back(word, length);
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return posix_spawnp(&pid, wine, nullptr, nullptr, argv.data(), environ) == 0;
}

// The errors that tell a path names nothing there: every other one (no right
// to look, a failing disk) leaves it untold.
bool namesNothing(int error) { return error == ENOENT || error == ENOTDIR; }

// The state letter and the start time, in clock ticks since the system
// started, of the process `id`, as /proc/<id>/stat gives them; false when
// there is no such process.
bool processStatus(std::uint64_t id, char& state, std::uint64_t& started) {
  if (id == 0 || id > std::uint64_t(INT_MAX)) return false;
  const std::string path = "/proc/" + std::to_string(id) + "/stat";
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return false;
  char text[4096];
  ssize_t got;
  do got = read(file.fd, text, sizeof text - 1);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  text[got] = '\0';
  // The program's name comes second, in parentheses, and may hold blanks and
  // parentheses itself: the fields are counted from the last ")".
  const char* fields = std::strrchr(text, ')');
  if (fields == nullptr) return false;
  std::istringstream after(fields + 1);
  after >> state;
  // The state is the third field, the start time the twenty-second.
  std::string skipped;
  for (int field = 4; field < 22; ++field) after >> skipped;
  after >> started;
  return !after.fail();
}

// A mount point, or a file a process holds in use, refuses with EBUSY.
Deletion deletion(int result) {
  if (result == 0) return Deletion::deleted;
  return errno == EBUSY ? Deletion::held : Deletion::failed;
}

class PosixLocalServices : public LocalServices {
 public:
  LocalHandle openForReading(const char* path) override {
    const int fd = open(posixPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return invalidLocalHandle;
    struct stat status;
    if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
      close(fd);
      return invalidLocalHandle;
    }
    const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 1));
    return handleOf(fd, std::min(size, readAhead));
  }

  LocalHandle createForWriting(const char* path) override {
    const int fd = open(posixPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? invalidLocalHandle : handleOf(fd, 0);
  }

  bool readFile(LocalHandle file, void* buffer, std::uint32_t size,
                std::uint32_t& bytesRead) override {
    File& read = fileOf(file);
    bytesRead = 0;
    if (read.capacity == 0) return false;
    if (read.next == read.end) {
      if (!read.ahead) read.ahead.reset(new char[read.capacity]);
      ssize_t got;
      do got = ::read(read.fd, read.ahead.get(), read.capacity);
      while (got < 0 && errno == EINTR);
      if (got < 0) return false;
      read.next = 0;
      read.end = static_cast<std::size_t>(got);
    }
    const std::size_t given = std::min<std::size_t>(size, read.end - read.next);
    std::memcpy(buffer, read.ahead.get() + read.next, given);
    read.next += given;
    bytesRead = static_cast<std::uint32_t>(given);
    return true;
  }

  bool writeFile(LocalHandle file, const void* data, std::uint32_t size,
                 std::uint32_t& bytesWritten) override {
    // Like WriteFile on a disk file: the whole block, unless the disk refuses.
    const char* next = static_cast<const char*>(data);
    std::uint32_t left = size;
    while (left > 0) {
      const ssize_t put = write(fileOf(file).fd, next, left);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      next += put;
      left -= static_cast<std::uint32_t>(put);
    }
    bytesWritten = size - left;
    return left == 0 || bytesWritten > 0;
  }

  bool closeFile(LocalHandle file) override {
    const bool closed = close(fileOf(file).fd) == 0;
    delete &fileOf(file);
    return closed;
  }

  LocalHandle findFirstFile(const char* pattern, LocalFindData& entry) override {
    const std::string path = posixPath(pattern);
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    DIR* opened = opendir(directory.c_str());
    if (opened == nullptr) return invalidLocalHandle;
    auto* search = new Search{opened, dirfd(opened), path.substr(slash + 1)};
    if (!nextMatch(*search, entry)) {
      findClose(reinterpret_cast<LocalHandle>(search));
      return invalidLocalHandle;
    }
    return reinterpret_cast<LocalHandle>(search);
  }

  FindStep findNextFile(LocalHandle handle, LocalFindData& entry) override {
    Search& search = *reinterpret_cast<Search*>(handle);
    if (nextMatch(search, entry)) return FindStep::found;
    return errno == 0 ? FindStep::noMoreFiles : FindStep::failed;
  }

  void findClose(LocalHandle handle) override {
    auto* search = reinterpret_cast<Search*>(handle);
    closedir(search->directory);
    delete search;
  }

  Deletion deleteFile(const char* path) override {
    return deletion(unlink(posixPath(path).c_str()));
  }
  Deletion removeDirectory(const char* path) override {
    return deletion(rmdir(posixPath(path).c_str()));
  }
  bool replaceFile(const char* from, const char* to) override {
    return rename(posixPath(from).c_str(), posixPath(to).c_str()) == 0;
  }
  bool createDirectory(const char* path) override {
    return mkdir(posixPath(path).c_str(), 0777) == 0;
  }

  Presence directoryExists(const char* path) override {
    DIR* directory = opendir(posixPath(path).c_str());
    if (directory == nullptr) return namesNothing(errno) ? Presence::absent : Presence::unknown;
    closedir(directory);
    return Presence::there;
  }

  LocalEntry entryOf(const char* path) override {
    struct stat status;
    if (lstat(posixPath(path).c_str(), &status) != 0)
      return namesNothing(errno) ? LocalEntry::none : LocalEntry::unknown;
    if (S_ISLNK(status.st_mode)) return LocalEntry::link;
    return S_ISDIR(status.st_mode) ? LocalEntry::directory : LocalEntry::file;
  }

  ProcessStart startProcess(const char* application, const char* commandLine,
                            StartedProcess& started) override {
    // The program file comes from the current directory, never the search path.
    const std::string program = "./" + posixPath(application);
    std::string argument0(commandLine);
    char* argv[] = {argument0.data(), nullptr};
    pid_t pid = 0;
    // There is no download program for Linux: the real one is a Windows
    // program, which the system cannot start itself unless told to use wine.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0 &&
        !(isWindowsProgram(program) && startUnderWine(program, commandLine, pid))) {
      return ProcessStart::failed;
    }
    started.process = pid;
    started.thread = invalidLocalHandle;
    return ProcessStart::started;
  }

  // The child is looked at after each step, and the window served between;
  // its descriptor, where the system gives one, ends a step as the child ends.
  ProcessEnd waitForProcess(LocalHandle process) override {
    const auto pid = static_cast<pid_t>(process);
    // Through the system call itself: some C libraries' headers declare
    // pidfd_open without C linkage for C++.
    const Descriptor ending{static_cast<int>(syscall(SYS_pidfd_open, pid, 0))};
    int status = 0;
    for (;;) {
      const pid_t ended = waitpid(pid, &status, WNOHANG);
      if (ended == pid || (ended < 0 && errno != EINTR)) break;
      serveWindow();
      pollfd watched{ending.fd, POLLIN, 0};
      poll(&watched, 1, static_cast<int>(waitStep()));
    }
    return WIFSIGNALED(status) ? ProcessEnd::crashed : ProcessEnd::exited;
  }

  // A process id holds nothing once the process has been waited for.
  void closeHandle(LocalHandle) override {}

  bool waitForEvent(std::uint32_t event, std::uint32_t milliseconds) override {
    if (std::find(events.begin(), events.end(), event) == events.end()) return false;
    const std::uint64_t deadline = monotonicMilliseconds() + milliseconds;
    for (;;) {
      const std::uint64_t now = monotonicMilliseconds();
      const std::uint64_t left = deadline > now ? deadline - now : 0;
      pollfd watched{static_cast<int>(event), POLLIN, 0};
      if (poll(&watched, 1, static_cast<int>(std::min<std::uint64_t>(left, waitStep()))) == 1)
        return true;
      if (left == 0) return false;
      serveWindow();
    }
  }

  std::uint32_t createSignalledEvent() override {
    const int fd = eventfd(1, EFD_CLOEXEC);
    if (fd < 0) return 0;
    events.push_back(static_cast<std::uint32_t>(fd));
    return static_cast<std::uint32_t>(fd);
  }

  void closeEvent(std::uint32_t event) override {
    auto found = std::find(events.begin(), events.end(), event);
    if (found == events.end()) return;
    events.erase(found);
    close(static_cast<int>(event));
  }

  // POSIX limits each path as given, relative or not.
  std::size_t currentDirectoryLength() override { return 0; }

  std::string currentDirectory() override {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
  }

  Locking lockFile(const char* path, LocalHandle& locked) override {
    const int fd = open(posixPath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Locking::failed;
    int result;
    do result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      const bool held = errno == EWOULDBLOCK;
      close(fd);
      return held ? Locking::held : Locking::failed;
    }
    locked = handleOf(fd, 0);
    return Locking::locked;
  }

  // Deleted while still locked: a copy that opens the name afterwards makes
  // a file of its own rather than waiting on this one.
  Deletion deleteLockedFile(const char* path, LocalHandle locked) override {
    const Deletion result = deleteFile(path);
    closeFile(locked);
    return result;
  }

  void pause(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  bool identifyProcess(LocalHandle process, ProcessIdentity& identity) override {
    char state = 0;
    std::uint64_t started = 0;
    const auto id = static_cast<std::uint64_t>(process);
    if (!processStatus(id, state, started)) return false;
    identity = ProcessIdentity{id, started};
    return true;
  }

  // A process that has ended but whose parent has not yet waited for it
  // (a zombie, "Z", or on its way out, "X") runs no more.
  bool processRuns(const ProcessIdentity& identity) override {
    char state = 0;
    std::uint64_t started = 0;
    return processStatus(identity.id, state, started) && started == identity.started &&
           state != 'Z' && state != 'X';
  }

  // Written over from the start and then cut to its new length: a run killed
  // half-way leaves a file that reads as no whole content, never as other.
  bool rewriteLockedFile(LocalHandle locked, const void* data, std::uint32_t size) override {
    const int fd = fileOf(locked).fd;
    const char* next = static_cast<const char*>(data);
    std::uint32_t done = 0;
    while (done < size) {
      const ssize_t put = pwrite(fd, next + done, size - done, done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += static_cast<std::uint32_t>(put);
    }
    return ftruncate(fd, size) == 0;
  }

  bool readLockedFile(LocalHandle locked, void* buffer, std::uint32_t size,
                      std::uint32_t& bytesRead) override {
    const int fd = fileOf(locked).fd;
    char* into = static_cast<char*>(buffer);
    bytesRead = 0;
    while (bytesRead < size) {
      const ssize_t got = pread(fd, into + bytesRead, size - bytesRead, bytesRead);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
      bytesRead += static_cast<std::uint32_t>(got);
    }
    return true;
  }

 private:
  std::vector<std::uint32_t> events;
};

}  // namespace

std::uint64_t monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

LocalServices& platformLocalServices() {
  // Never destroyed: a device still connected at exit gives its event back
  // from its own destructor, which may run after this one would have.
  static PosixLocalServices* services = new PosixLocalServices;
  return *services;
}

}  // namespace zm
