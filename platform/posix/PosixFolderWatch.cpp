// Folders watched with inotify: the kernel queues each change to a watched
// folder before the call that made it returns, whoever made it.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>

#include "platform/FolderIndex.h"

namespace zm {

namespace fs = std::filesystem;

namespace {

// The last two flags restrict the call rather than name changes: a path that is not a directory,
// or is itself a link, gets no watch. Writes to a file's contents are not asked for.
constexpr std::uint32_t changesWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                         IN_DONT_FOLLOW;

// `byWatch` turns an event's descriptor into its folder, `byFolder` finds the watch for a path;
// both are filled and erased together.
class PosixFolderWatch : public FolderWatch {
 public:
  PosixFolderWatch() : queue(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~PosixFolderWatch() override {
    if (queue >= 0) close(queue);
  }
  PosixFolderWatch(const PosixFolderWatch&) = delete;
  PosixFolderWatch& operator=(const PosixFolderWatch&) = delete;

  // The old watch goes first, so a failure below leaves the folder unwatched, not tied to a stale
  // entry.
  bool watch(const fs::path& folder) override {
    unwatch(folder);
    if (queue < 0) return false;
    const int watch = inotify_add_watch(queue, folder.c_str(), changesWatched);
    struct stat status;
    if (watch < 0) return false;
    if (stat(folder.c_str(), &status) != 0) {
      inotify_rm_watch(queue, watch);
      return false;
    }
    byWatch[watch] = folder;
    byFolder[folder.native()] = {watch, status.st_dev, status.st_ino};
    return true;
  }

  // Compares identity, not just the path: a folder deleted and made anew under the same name
  // normally has another inode, and the answer is false.
  bool watching(const fs::path& folder) override {
    const auto known = byFolder.find(folder.native());
    struct stat status;
    if (known == byFolder.end() || stat(folder.c_str(), &status) != 0) return false;
    return status.st_dev == known->second.device && status.st_ino == known->second.inode;
  }

  void unwatch(const fs::path& folder) override {
    const auto known = byFolder.find(folder.native());
    if (known == byFolder.end()) return;
    // Events already queued for this watch, and the IN_IGNORED that its removal adds, stay in the
    // queue; `tell` drops them, as their descriptor is no longer known.
    inotify_rm_watch(queue, known->second.watch);
    byWatch.erase(known->second.watch);
    byFolder.erase(known);
  }

  void unwatchAll() override {
    for (const auto& [watch, folder] : byWatch) inotify_rm_watch(queue, watch);
    byWatch.clear();
    byFolder.clear();
    // Empties the queue into a callback that does nothing, so no leftover event reaches a later
    // caller.
    changes([](const fs::path&, const fs::path&, Change) {});
  }

  void changes(const Each& each) override {
    if (queue < 0) return;
    // Room for at least 16 events with the longest names; a read fails if the buffer cannot hold
    // the next event.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
      const ssize_t got = read(queue, buffer, sizeof buffer);
      if (got <= 0) {
        // Nothing more queued; any other end leaves changes untold.
        if (got < 0 && errno != EAGAIN) each({}, {}, Change::lost);
        return;
      }
      for (ssize_t at = 0; at < got;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        const char* name = buffer + at + sizeof event;
        // Records vary in size: `len` counts the name with its padding, and is 0 when the event
        // carries no name.
        at += static_cast<ssize_t>(sizeof event + event.len);
        tell(event, name, each);
      }
    }
  }

 private:
  struct Watched {
    int watch;
    dev_t device;
    ino_t inode;
  };

  void tell(const inotify_event& event, const char* name, const Each& each) {
    // Tested before the lookup because an overflow belongs to no watch; the empty folder tells the
    // caller that changes anywhere may be missing.
    if (event.mask & IN_Q_OVERFLOW) {
      each({}, {}, Change::lost);
      return;
    }
    const auto known = byWatch.find(event.wd);
    if (known == byWatch.end()) return;
    // A copy, since `unwatch` erases the map entry while the path is still needed for `each`.
    const fs::path folder = known->second;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
      unwatch(folder);
      each(folder, {}, Change::lost);
    } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      each(folder, name, Change::came);
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      each(folder, name, Change::went);
    }
  }

  int queue;
  std::map<int, fs::path> byWatch;
  std::map<fs::path::string_type, Watched> byFolder;
};

}  // namespace

std::unique_ptr<FolderWatch> platformFolderWatch() { return std::make_unique<PosixFolderWatch>(); }

}  // namespace zm
