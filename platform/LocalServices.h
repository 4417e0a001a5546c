// The local services layer of our own: the desktop's files, folders,
// processes, events and the window's serving while a run waits, as the
// transfer code uses them. No platform header: each platform's layer
// implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zm {

// The desktop's file, directory and process services, in the shape of the
// narrow-path Windows calls the transfer code is written against. Paths are
// narrow, relative to the current directory, with "\\" as separator.
// One implementation per platform; tests install their own.

using LocalHandle = std::intptr_t;
constexpr LocalHandle invalidLocalHandle = -1;

constexpr std::size_t localNameCapacity = 260;

struct LocalFindData {
  bool isDirectory;  // never for a link, whatever it points at
  // A symbolic link, or on Windows any reparse point (a junction too): an
  // entry that leads elsewhere, to a file or a folder.
  bool isLink;
  char name[localNameCapacity];
};

// What one path is, the path's last name itself, never what a link there
// points at. `unknown`: the system could not tell (no right to look, a
// failing disk), which is never taken for `none`.
enum class LocalEntry { none, file, directory, link, unknown };

// Whether a path is there: `unknown` where the system could not tell.
enum class Presence { there, absent, unknown };

enum class FindStep { found, noMoreFiles, failed };

// What a deletion came to. `held`: another program has the file or folder
// open (a scanner, an indexer), which usually lets go within moments.
enum class Deletion { deleted, held, failed };

// What an attempt to lock a file came to. `held`: another process has it locked.
enum class Locking { locked, held, failed };

struct StartedProcess {
  LocalHandle process;
  LocalHandle thread;  // invalidLocalHandle where the start gives none
};

// How a start ended: a process is running, or none is, because the start
// failed or because the user declined the rights it needs.
enum class ProcessStart { started, failed, declined };

// How a process ended: by its own exit, whatever its status, or by a crash
// (on Windows an NTSTATUS error code, on POSIX a signal).
enum class ProcessEnd { exited, crashed };

// Who a started process is: its id, and when it started, in the system's own
// units. Together they name one process: an id that a later process is given
// comes with another start time.
struct ProcessIdentity {
  std::uint64_t id;
  std::uint64_t started;
};

class LocalServices {
 public:
  virtual ~LocalServices() = default;

  // CreateFileA with GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING.
  virtual LocalHandle openForReading(const char* path) = 0;
  // CreateFileA with GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS.
  virtual LocalHandle createForWriting(const char* path) = 0;
  virtual bool readFile(LocalHandle file, void* buffer, std::uint32_t size,
                        std::uint32_t& bytesRead) = 0;
  virtual bool writeFile(LocalHandle file, const void* data, std::uint32_t size,
                         std::uint32_t& bytesWritten) = 0;
  // Closes the file whatever comes of it; false when the system reports a
  // failure, after which what was written may not all be on the disk.
  virtual bool closeFile(LocalHandle file) = 0;

  // A pattern's last component may hold "*" and "?"; it matches without
  // regard to case. "." and ".." are reported like any other entry.
  virtual LocalHandle findFirstFile(const char* pattern, LocalFindData& entry) = 0;
  virtual FindStep findNextFile(LocalHandle search, LocalFindData& entry) = 0;
  virtual void findClose(LocalHandle search) = 0;

  // Deletes a file, or a link itself whatever it points at.
  virtual Deletion deleteFile(const char* path) = 0;
  virtual Deletion removeDirectory(const char* path) = 0;
  // Puts the file `from` in the place of `to`, replacing it when it is there,
  // in one step: a reader finds the old file or the new one, never a mix.
  virtual bool replaceFile(const char* from, const char* to) = 0;
  virtual bool createDirectory(const char* path) = 0;
  // A folder that can be listed is there; a path that names nothing, or a
  // file, is absent (on POSIX ENOENT and ENOTDIR, on Windows a file or path
  // not found); every other failure is unknown.
  virtual Presence directoryExists(const char* path) = 0;
  // What the path names, `none` only where nothing is there (as for
  // directoryExists), `unknown` for every other failure.
  virtual LocalEntry entryOf(const char* path) = 0;

  // Starts the program file `application` from the current directory (never
  // through the search path) with `commandLine` as its command line.
  virtual ProcessStart startProcess(const char* application, const char* commandLine,
                                    StartedProcess& started) = 0;
  // Waits without a limit until the process has ended, serving the window
  // (see WindowService) at least every waitStep() milliseconds meanwhile.
  virtual ProcessEnd waitForProcess(LocalHandle process) = 0;
  // Takes invalidLocalHandle too, and does nothing with it.
  virtual void closeHandle(LocalHandle handle) = 0;
  // True only when the event was signalled within the limit; the window is
  // served at least every waitStep() milliseconds meanwhile.
  virtual bool waitForEvent(std::uint32_t event, std::uint32_t milliseconds) = 0;
  // A signalled event that waitForEvent accepts, for devices that connect at once.
  virtual std::uint32_t createSignalledEvent() = 0;
  virtual void closeEvent(std::uint32_t event) = 0;

  // The length of the current directory's path where the system counts it,
  // with a separator, in front of each relative path against its path limit
  // (Windows); 0 where it does not.
  virtual std::size_t currentDirectoryLength() = 0;
  // The current directory's full path, in the desktop's code page, as the
  // user finds it; "." when the system cannot tell it.
  virtual std::string currentDirectory() = 0;
  // Opens the file `path`, made empty when missing, and locks it for this
  // process until the handle is closed or the process ends (Windows: opened
  // without sharing; POSIX: flock), for reading and writing through
  // readLockedFile and rewriteLockedFile. Child processes never inherit it.
  virtual Locking lockFile(const char* path, LocalHandle& locked) = 0;
  // Deletes the file `path` that `locked` holds locked, then closes the
  // handle; the handle is closed whatever the deletion came to.
  virtual Deletion deleteLockedFile(const char* path, LocalHandle locked) = 0;
  // Returns after `milliseconds`.
  virtual void pause(std::uint32_t milliseconds) = 0;

  // The identity of the process that `process`, from startProcess, stands
  // for; false where the system does not tell it.
  virtual bool identifyProcess(LocalHandle process, ProcessIdentity& identity) = 0;
  // True only while the process `identity` runs: false once it has ended,
  // when its id now names a process that started at another time, and where
  // the system does not tell.
  virtual bool processRuns(const ProcessIdentity& identity) = 0;
  // Puts the `size` bytes at `data` in place of all that the file `locked`,
  // from lockFile, holds; false when they could not be written whole.
  virtual bool rewriteLockedFile(LocalHandle locked, const void* data, std::uint32_t size) = 0;
  // Reads up to `size` bytes of the file `locked`, from lockFile, from its
  // start; fewer only at its end.
  virtual bool readLockedFile(LocalHandle locked, void* buffer, std::uint32_t size,
                              std::uint32_t& bytesRead) = 0;
};

// What keeps the program's window answering while the one thread is busy
// for long: in a wait for a process or for the device, and between the
// files of a transfer.
// It handles painting and the system's own messages, and drops the user's
// input. The program's window installs it when it is made; without one,
// nothing is served.
class WindowService {
 public:
  virtual ~WindowService() = default;
  virtual void serve() = 0;
};

// Installs `service`; nullptr takes the installed one away.
void useWindowService(WindowService* service);
// True when a window service is installed.
bool windowServed();
// Serves the installed window, when there is one.
void serveWindow();

// The longest a wait for a process goes without serving the window, in
// milliseconds; tests shorten it.
std::uint32_t waitStep();
void setWaitStep(std::uint32_t milliseconds);

// Milliseconds since a moment of the system's own, never set back.
std::uint64_t monotonicMilliseconds();

// The native handle of the program's main window (an HWND on Windows), which
// owns what the system shows on the services' behalf: the consent prompt of
// an elevated start. 0 until the window hands it over.
std::uintptr_t ownerWindow();
void useOwnerWindow(std::uintptr_t window);

// The services the transfer code uses: the platform's own unless a test
// installed others.
LocalServices& localServices();
void useLocalServices(LocalServices& services);
LocalServices& platformLocalServices();

}  // namespace zm
