// The device as a local folder, for every platform: a handheld's storage
// mounted on the desktop. It reaches the disk through the standard library's
// file system and the desktop only through LocalServices.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/DeviceAccess.h"
#include "platform/FolderIndex.h"

namespace zm {

// A device whose file system is a local folder: a handheld's storage mounted
// on the desktop, or a copy of one. The folder named by ZMINSTALL_DEVICE at
// connection time stands for the device's top directory "\\".
//
// It behaves as the device's own file system does: names match without
// regard to case, a listing holds only a directory's own entries, a file
// that is open cannot be deleted, and nothing outside the folder can be
// reached. Symbolic links, names holding "\\" and names that are not valid
// UTF-8 are not device entries: they are neither listed nor reachable by path.
//
// Writes gather in memory and reach the folder a large piece at a time, as
// the disk's cost per call outweighs the copying; what has gathered is
// written when a write of nothing comes (every upload ends with one), when
// the file is closed, and when the process exits, after an error box too (a
// handler of the exit's); a process killed loses what had gathered.
class FolderDevice : public DeviceAccess {
 public:
  // Where the reason goes when the folder cannot stand for the device: the
  // connection box, as its second paragraph, and where there is a standard
  // error (a tool started from a shell) a line there as well.
  enum class Reasons { inTheBox, inTheBoxAndOnStandardError };

  // Folders of fewer names than `fewestIndexed` are read again at each look
  // for a name in another case rather than kept in the index.
  explicit FolderDevice(Reasons reasons = Reasons::inTheBoxAndOnStandardError,
                        std::size_t fewestIndexed = 32);
  ~FolderDevice() override;

  // Writes out what every open file has gathered.
  void flushWrites();

  DeviceHandle deviceOpenFile(const DeviceChar* path, std::uint32_t access, std::uint32_t shareMode,
                              const void* security, std::uint32_t creation,
                              std::uint32_t attributes, DeviceHandle templateFile) override;
  bool deviceReadFile(DeviceHandle file, void* buffer, std::uint32_t size, std::uint32_t* bytesRead,
                      void* overlapped) override;
  bool deviceWriteFile(DeviceHandle file, const void* data, std::uint32_t size,
                       std::uint32_t* bytesWritten, void* overlapped) override;
  bool deviceCloseFile(DeviceHandle file) override;
  bool deviceFindAllFiles(const DeviceChar* pattern, std::uint32_t flags, std::uint32_t* count,
                          DeviceFindRecord** records) override;
  bool deviceFreeListing(DeviceFindRecord* records) override;
  bool deviceDeleteFile(const DeviceChar* path) override;
  bool deviceRemoveDirectory(const DeviceChar* path) override;
  bool deviceCreateDirectory(const DeviceChar* path, const void* security) override;
  std::int32_t deviceConnect(DeviceInitRecord* record) override;
  std::int32_t deviceDisconnect() override;
  // A device never told the library's folders refuses every folder.
  void nameLibraryFolders(const LibraryFolderNames& library) override;
  const char* connectionNote() const override { return note.c_str(); }

 private:
  struct Resolved;
  struct OpenFile;

  // Finds the on-disk path of a device path. With `lastMayBeNew`, a final
  // component that does not exist yet resolves to its would-be path.
  bool resolve(const DeviceChar* path, bool lastMayBeNew, Resolved& out);
  // Makes a change to the resolved entry, kept in the index of its folder.
  bool change(const Resolved& entry, bool adds, const std::function<bool()>& make);
  // The open file behind a handle; null for a handle this device did not give.
  OpenFile* openFile(DeviceHandle file) const;

  // Says why the folder cannot stand for the device, where `reasons` says.
  void tell(const std::string& reason);

  const Reasons reasons;
  // As the device was told them; empty until then.
  std::u16string libraryConfigurationFolder;
  std::u16string libraryDataFolder;
  std::string note;
  std::filesystem::path top;
  bool connected = false;
  std::uint32_t connectionEvent = 0;
  std::set<OpenFile*> openFiles;
  std::set<DeviceFindRecord*> listings;
  // The folders' names while the connection lasts.
  FolderIndex index;
};

// The environment variable that names the folder standing for the device.
constexpr char deviceFolderVariable[] = "ZMINSTALL_DEVICE";

// The folder ZMINSTALL_DEVICE names, in the file system's own form of names
// (wide on Windows, so that every name it can hold comes through); empty
// when the variable is unset or empty. One definition per platform.
std::filesystem::path deviceFolderSetting();

// True when the folder at real path `folder` lies on the same file system as
// the folder that holds it: no file system is mounted there, as on the
// mount point of a card that is not mounted. One definition per platform.
bool sharesItsParentsFileSystem(const std::filesystem::path& folder);

}  // namespace zm
