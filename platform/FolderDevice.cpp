// The folder device's calls: paths resolved without regard to case, files
// opened, read, written in large pieces and closed, listings, removals and
// the connection's checks of the folder. Standard library file system only;
// events through LocalServices.
#include "platform/FolderDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/CaseFold.h"
#include "platform/LocalServices.h"
#include "platform/Utf.h"

namespace zm {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t failure = static_cast<std::int32_t>(0x80004005u);
constexpr std::size_t writeGathering = 128 * 1024;

// Two names that the device takes for one: equal without regard to case.
bool sameName(const std::u16string& a, const std::u16string& b) {
  return foldedName(a) == foldedName(b);
}

// "*" and "?" as the device's listing patterns have them, without regard to case.
bool matches(const char16_t* pattern, const char16_t* name) {
  const char16_t* star = nullptr;
  const char16_t* resume = nullptr;
  while (*name != 0) {
    if (*pattern == u'*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != 0 && (*pattern == u'?' || foldCase(*pattern) == foldCase(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == u'*') ++pattern;
  return *pattern == 0;
}

// A name the device's file system could hold: no separator, no character its
// names exclude, not "." or "..", and short enough for a listing record.
bool isDeviceName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u".." || name.size() >= deviceNameCapacity)
    return false;
  for (char16_t c : name)
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c < 0x80 ? static_cast<char>(c) : 'a') != nullptr)
      return false;
  return true;
}

// A device name as a path of the file system, false for one that has no form
// there (see diskFormOf).
bool toDiskForm(const std::u16string& name, fs::path& path) {
  fs::path::string_type native;
  if (!diskFormOf(name, native)) return false;
  path = fs::path(std::move(native));
  return true;
}

// A folder's name as a line of text shows it: on Windows in the ANSI code
// page, "?" for what that cannot hold; elsewhere as the file system has it.
template <typename Native>
std::string shownName(const Native& native) {
  if constexpr (std::is_same_v<typename Native::value_type, char>) {
    return native;
  } else {
    std::string shown;
    toCodePage(std::u16string(native.begin(), native.end()), shown);
    return shown;
  }
}

enum class Kind { none, file, directory };

// What an on-disk entry is to the device; links and special files are nothing.
Kind kindOf(const fs::path& path) {
  std::error_code error;
  const fs::file_type type = fs::symlink_status(path, error).type();
  if (error) return Kind::none;
  if (type == fs::file_type::regular) return Kind::file;
  if (type == fs::file_type::directory) return Kind::directory;
  return Kind::none;
}

bool present(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// The device name of a directory entry; false when it is no device entry.
// The entry's own type comes with the listing where the disk records it, so
// asking for it costs no call to the disk; links are ruled out first, so the
// type is the entry's own and never its target's.
bool deviceNameOf(const fs::directory_entry& entry, std::u16string& name, Kind& kind) {
  std::error_code error;
  if (entry.is_symlink(error) || error) return false;
  if (entry.is_regular_file(error))
    kind = Kind::file;
  else if (!error && entry.is_directory(error))
    kind = Kind::directory;
  else
    return false;
  if (error) return false;
  return deviceFormOf(entry.path().filename().native(), name) && isDeviceName(name);
}

// Splits a device path at "\\"; empty components are dropped.
std::vector<std::u16string> componentsOf(const DeviceChar* path) {
  std::vector<std::u16string> components;
  std::u16string current;
  for (const DeviceChar* c = path; *c != 0; ++c) {
    if (*c == u'\\') {
      if (!current.empty()) components.push_back(current);
      current.clear();
    } else {
      current += *c;
    }
  }
  if (!current.empty()) components.push_back(current);
  return components;
}

}  // namespace

struct FolderDevice::Resolved {
  fs::path path;
  Kind kind = Kind::none;
  fs::path folder;  // the folder that holds it; empty for the top
};

struct FolderDevice::OpenFile {
  fs::path path;  // on disk
  std::fstream stream;
  std::unique_ptr<char[]> gathered;  // only for a file open for writing
  std::size_t used = 0;

  bool writeOut() {
    const bool written = used == 0 || static_cast<bool>(stream.write(gathered.get(), used));
    used = 0;
    return written && static_cast<bool>(stream.flush());
  }

  bool write(const char* data, std::size_t size) {
    if (used + size > writeGathering && !writeOut()) return false;
    if (size >= writeGathering) return static_cast<bool>(stream.write(data, size));
    std::copy(data, data + size, gathered.get() + used);
    used += size;
    return true;
  }
};

namespace {

std::set<FolderDevice*>& liveDevices() {
  // Never destroyed: the last writes out come during the process's exit.
  static auto* devices = new std::set<FolderDevice*>;
  return *devices;
}

// An error box ends the process with a file still open: it keeps what it received.
void flushAtExit() {
  for (FolderDevice* device : liveDevices()) device->flushWrites();
}

}  // namespace

FolderDevice::FolderDevice(Reasons reasons, std::size_t fewestIndexed)
    : reasons(reasons),
      index(
          [](const fs::directory_entry& entry, std::u16string& name) {
            Kind kind;
            return deviceNameOf(entry, name, kind);
          },
          platformFolderWatch(), fewestIndexed) {
  static const bool registered = std::atexit(flushAtExit) == 0;
  static_cast<void>(registered);
  liveDevices().insert(this);
}

FolderDevice::~FolderDevice() {
  deviceDisconnect();
  liveDevices().erase(this);
}

void FolderDevice::flushWrites() {
  for (OpenFile* file : openFiles) file->writeOut();
}

bool FolderDevice::resolve(const DeviceChar* path, bool lastMayBeNew, Resolved& out) {
  if (!connected) return false;
  const std::vector<std::u16string> components = componentsOf(path);
  fs::path folder;
  fs::path current = top;
  Kind kind = Kind::directory;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::u16string& wanted = components[i];
    fs::path name;
    if (kind != Kind::directory || !isDeviceName(wanted) || !toDiskForm(wanted, name)) return false;
    fs::path found = current / name;
    Kind foundKind = kindOf(found);
    if (foundKind == Kind::none && !present(found)) {
      // Not under this spelling: look for the same name in another case.
      const std::optional<fs::path> other = index.find(current, wanted);
      // A listing that broke off cannot tell that no other case is there.
      if (!other) return false;
      if (!other->empty()) {
        found = *other;
        foundKind = kindOf(found);
      }
    }
    const bool last = i + 1 == components.size();
    if (foundKind == Kind::none && !(last && lastMayBeNew && !present(found))) return false;
    folder = current;
    current = found;
    kind = foundKind;
  }
  out.path = current;
  out.kind = kind;
  out.folder = folder;
  return true;
}

bool FolderDevice::change(const Resolved& entry, bool adds, const std::function<bool()>& make) {
  return index.change(entry.folder, entry.path, adds, make);
}

DeviceHandle FolderDevice::deviceOpenFile(const DeviceChar* path, std::uint32_t access,
                                          std::uint32_t, const void*, std::uint32_t creation,
                                          std::uint32_t, DeviceHandle) {
  const bool create = creation == deviceCreateAlways;
  if (!create && creation != deviceOpenExisting) return invalidDeviceHandle;
  Resolved target;
  if (!resolve(path, create, target)) return invalidDeviceHandle;
  if (target.kind == Kind::directory || (!create && target.kind != Kind::file))
    return invalidDeviceHandle;

  std::ios::openmode mode = std::ios::binary;
  if (access & deviceGenericRead) mode |= std::ios::in;
  if (access & deviceGenericWrite) mode |= std::ios::out;
  if (create)
    mode |= std::ios::out | std::ios::trunc;
  else if (access & deviceGenericWrite)
    mode |= std::ios::in;  // keep what is there
  auto file = std::make_unique<OpenFile>();
  file->path = target.path;
  const auto open = [&] {
    file->stream.open(target.path, mode);
    return file->stream.is_open();
  };
  // Only a file made anew changes its folder.
  if (!(target.kind == Kind::none ? change(target, true, open) : open()))
    return invalidDeviceHandle;
  if (mode & std::ios::out) file->gathered.reset(new char[writeGathering]);
  OpenFile* opened = file.release();
  openFiles.insert(opened);
  return reinterpret_cast<DeviceHandle>(opened);
}

FolderDevice::OpenFile* FolderDevice::openFile(DeviceHandle file) const {
  auto* open = reinterpret_cast<OpenFile*>(file);
  return openFiles.count(open) == 0 ? nullptr : open;
}

bool FolderDevice::deviceReadFile(DeviceHandle file, void* buffer, std::uint32_t size,
                                  std::uint32_t* bytesRead, void*) {
  OpenFile* open = openFile(file);
  if (open == nullptr || (open->used > 0 && !open->writeOut())) return false;
  std::fstream& stream = open->stream;
  stream.read(static_cast<char*>(buffer), size);
  if (stream.bad()) return false;
  *bytesRead = static_cast<std::uint32_t>(stream.gcount());
  stream.clear();
  return true;
}

bool FolderDevice::deviceWriteFile(DeviceHandle file, const void* data, std::uint32_t size,
                                   std::uint32_t* bytesWritten, void*) {
  OpenFile* open = openFile(file);
  if (open == nullptr || !open->gathered) return false;
  *bytesWritten = 0;
  // The write of nothing that ends an upload writes out what has gathered,
  // so a disk that refuses it fails a write, which the caller examines.
  if (!open->write(static_cast<const char*>(data), size) || (size == 0 && !open->writeOut()))
    return false;
  *bytesWritten = size;
  return true;
}

bool FolderDevice::deviceCloseFile(DeviceHandle file) {
  const std::unique_ptr<OpenFile> closing(openFile(file));
  if (!closing) return false;
  openFiles.erase(closing.get());
  const bool written = !closing->gathered || closing->writeOut();
  closing->stream.close();
  return written && !closing->stream.fail();
}

bool FolderDevice::deviceFindAllFiles(const DeviceChar* pattern, std::uint32_t flags,
                                      std::uint32_t* count, DeviceFindRecord** records) {
  const std::u16string whole(pattern);
  const std::size_t split = whole.rfind(u'\\');
  const std::u16string directoryPath = split == std::u16string::npos ? u"" : whole.substr(0, split);
  const std::u16string namePattern =
      split == std::u16string::npos ? whole : whole.substr(split + 1);
  Resolved directory;
  if (!resolve(directoryPath.c_str(), false, directory) || directory.kind != Kind::directory)
    return false;

  // The names are gathered small and the records, at hundreds of bytes
  // each, made once at their final number: a listing of many thousands is
  // held in memory once, never beside a copy.
  std::vector<std::pair<std::u16string, Kind>> found;
  std::error_code error;
  for (fs::directory_iterator it(directory.path, error), end; it != end; it.increment(error)) {
    std::u16string name;
    Kind kind;
    if (!deviceNameOf(*it, name, kind) || !matches(namePattern.c_str(), name.c_str())) continue;
    found.emplace_back(std::move(name), kind);
  }
  if (error) return false;

  *count = static_cast<std::uint32_t>(found.size());
  *records = nullptr;
  if (found.empty()) return true;
  *records = new DeviceFindRecord[found.size()]{};
  for (std::size_t i = 0; i < found.size(); ++i) {
    DeviceFindRecord& record = (*records)[i];
    if (flags & deviceListAttributes)
      record.attributes =
          found[i].second == Kind::directory ? deviceAttributeDirectory : deviceAttributeNormal;
    if (flags & deviceListName) found[i].first.copy(record.name, found[i].first.size());
    found[i].first = std::u16string();
  }
  listings.insert(*records);
  return true;
}

bool FolderDevice::deviceFreeListing(DeviceFindRecord* records) {
  if (listings.erase(records) == 0) return false;
  delete[] records;
  return true;
}

// A handheld refuses to delete a file that is open, as Windows does.
bool FolderDevice::deviceDeleteFile(const DeviceChar* path) {
  Resolved target;
  std::error_code error;
  if (!resolve(path, false, target) || target.kind != Kind::file) return false;
  for (const OpenFile* file : openFiles)
    if (file->path == target.path) return false;
  return change(target, false, [&] { return fs::remove(target.path, error); });
}

bool FolderDevice::deviceRemoveDirectory(const DeviceChar* path) {
  Resolved target;
  std::error_code error;
  if (!resolve(path, false, target) || target.kind != Kind::directory || target.path == top ||
      !change(target, false, [&] { return fs::remove(target.path, error); }))
    return false;
  index.forget(target.path);
  return true;
}

bool FolderDevice::deviceCreateDirectory(const DeviceChar* path, const void*) {
  Resolved target;
  std::error_code error;
  return resolve(path, true, target) && target.kind == Kind::none &&
         change(target, true, [&] { return fs::create_directory(target.path, error); });
}

namespace {

// The names of a library's folders, as the device was told them.
struct LibraryFolders {
  const std::u16string& configuration;
  const std::u16string& data;
};

// True when the folder `path` is a library's configuration folder, or its
// data folder beside one: the tool's working library has the same names.
bool isLibraryFolder(const fs::path& path, const LibraryFolders& library) {
  std::u16string name;
  if (!deviceFormOf(path.filename().native(), name)) return false;
  if (sameName(name, library.configuration)) return true;
  if (!sameName(name, library.data)) return false;
  std::error_code error;
  for (fs::directory_iterator it(path.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    std::u16string sibling;
    Kind kind;
    if (deviceNameOf(*it, sibling, kind) && kind == Kind::directory &&
        sameName(sibling, library.configuration))
      return true;
  }
  return false;
}

// The library's folders as the reason names them.
std::string inALibrary(const LibraryFolders& library) {
  std::string configuration;
  std::string data;
  utf16ToUtf8(library.configuration, configuration);
  utf16ToUtf8(library.data, data);
  return "is a library's " + configuration + " or " + data + ", or lies inside one";
}

// The reasons a folder that may be fine cannot be checked, as the user reads them.
constexpr char unreadable[] = "cannot be read";
constexpr char incomparable[] = "cannot be compared with the tool's own folder";

// Why the folder cannot stand for the device; empty when it can. A folder that
// is or holds the one the tool runs in would hold the working library, which
// the walk would take for a library of the device: its real path is compared
// with each of the current directory's, so links and ".." cannot hide it. A
// folder in a library's configuration or data folder would get a library of
// the tool's own written into the user's. An empty folder with no file
// system of its own is where a card would be mounted.
std::string refusalOf(const fs::path& folder, const LibraryFolders& library) {
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (status.type() == fs::file_type::not_found) return "is missing";
  if (error) return unreadable;
  if (status.type() != fs::file_type::directory) return "is not a folder";
  fs::directory_iterator readable(folder, error);
  if (error) return unreadable;
  const fs::path real = fs::canonical(folder, error);
  if (error) return unreadable;
  const fs::path here = fs::canonical(fs::current_path(error), error);
  if (error) return incomparable;
  for (fs::path ancestor = here;; ancestor = ancestor.parent_path()) {
    if (fs::equivalent(ancestor, real, error)) return "holds the tool's own folder";
    if (error) return incomparable;
    if (!ancestor.has_relative_path()) break;
  }
  for (fs::path part = real; part.has_relative_path(); part = part.parent_path())
    if (isLibraryFolder(part, library)) return inALibrary(library);
  // An empty folder is a new card's top, or the mount point of a card not
  // mounted, on the desktop's own disk, where a new library must not go.
  if (readable == fs::directory_iterator() && sharesItsParentsFileSystem(real))
    return "is empty and no card is mounted there";
  return "";
}

}  // namespace

void FolderDevice::nameLibraryFolders(const LibraryFolderNames& library) {
  libraryConfigurationFolder = library.configuration;
  libraryDataFolder = library.data;
}

void FolderDevice::tell(const std::string& reason) {
  note = reason;
  if (reasons == Reasons::inTheBoxAndOnStandardError)
    std::fprintf(stderr, "ZMInstallMGR: %s\n", reason.c_str());
}

std::int32_t FolderDevice::deviceConnect(DeviceInitRecord* record) {
  note.clear();
  const fs::path folder = deviceFolderSetting();
  if (folder.empty()) {
    tell(std::string(deviceFolderVariable) + " is not set or empty: no device folder");
    return failure;
  }
  deviceDisconnect();
  connectionEvent = localServices().createSignalledEvent();
  record->event = connectionEvent;
  const std::string refusal =
      libraryConfigurationFolder.empty()
          ? "cannot be checked: the library's folders were not named"
          : refusalOf(folder, {libraryConfigurationFolder, libraryDataFolder});
  std::error_code error;
  if (refusal.empty()) top = fs::canonical(folder, error);
  connected = refusal.empty() && !error;
  if (!connected)
    tell("the device folder " + shownName(folder.native()) + " " +
         (refusal.empty() ? unreadable : refusal));
  record->result = connected ? 0 : failure;
  return 0;
}

std::int32_t FolderDevice::deviceDisconnect() {
  connected = false;
  index.clear();
  for (OpenFile* file : openFiles) {
    file->writeOut();
    delete file;
  }
  openFiles.clear();
  for (DeviceFindRecord* records : listings) delete[] records;
  listings.clear();
  if (connectionEvent != 0) localServices().closeEvent(connectionEvent);
  connectionEvent = 0;
  return 0;
}

}  // namespace zm
