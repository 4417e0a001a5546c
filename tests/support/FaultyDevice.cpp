// The folder device with faults on demand: each call logged, checked against
// the plan, then made on the folder device or failed.
#include "tests/support/FaultyDevice.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/TestSupport.h"

namespace zm {

// Puts itself in the place of the current device access, which it remembers and puts back at the
// end, so nested installations have to end in reverse order. A call is logged and put to the fault
// plan first, and reaches the folder device only if the plan lets it through. Paths are kept by
// handle from open to close, because writes and closes bring only a handle. Listings are kept by
// their record pointer until they are freed, and both tables feed the error box's check for open
// handles.
FaultyDevice::FaultyDevice() : previous(deviceAccess()) { useDeviceAccess(*this); }

FaultyDevice::~FaultyDevice() {
  // Only chosen listings that were not freed are still in this list, so nothing is deleted twice.
  for (DeviceFindRecord* records : chosenListings) delete[] records;
  useDeviceAccess(previous);
}

bool FaultyDevice::fails(DeviceOp op, const char* name, const DeviceChar* path) {
  const std::string shown = path == nullptr ? std::string() : utf8(path);
  // A null name keeps the call out of the log, but the plan still counts it.
  if (name != nullptr) calls.push_back(std::string(name) + " " + shown);
  return FaultPlan::fails(op, path == nullptr ? nullptr : &shown);
}

DeviceHandle FaultyDevice::deviceOpenFile(const DeviceChar* path, std::uint32_t access,
                                          std::uint32_t shareMode, const void* security,
                                          std::uint32_t creation, std::uint32_t attributes,
                                          DeviceHandle templateFile) {
  // The name changes only the log. Creations and openings share one count, so after an open and a
  // create, the create was call 2 of openFile.
  const char* name = creation == deviceCreateAlways ? "create" : "open";
  if (fails(DeviceOp::openFile, name, path)) {
    // The real open is made and closed at once, so the file can exist although the caller gets no
    // handle.
    if (failedOpensMake)
      real.deviceCloseFile(real.deviceOpenFile(path, access, shareMode, security, creation,
                                               attributes, templateFile));
    return invalidDeviceHandle;
  }
  const DeviceHandle file =
      real.deviceOpenFile(path, access, shareMode, security, creation, attributes, templateFile);
  // Later writes and the close look up their path here.
  if (file != invalidDeviceHandle) openPaths[file] = utf8(path);
  return file;
}

bool FaultyDevice::deviceReadFile(DeviceHandle file, void* buffer, std::uint32_t size,
                                  std::uint32_t* bytesRead, void* overlapped) {
  if (fails(DeviceOp::readFile, nullptr, nullptr) ||
      !real.deviceReadFile(file, buffer, size, bytesRead, overlapped))
    return false;
  // For a read of 4096 bytes the count becomes 4097, whatever was really read. A count of 0 is
  // left alone, so the end of the file still shows.
  if (overstate && *bytesRead > 0) *bytesRead = size + 1;
  return true;
}

bool FaultyDevice::deviceWriteFile(DeviceHandle file, const void* data, std::uint32_t size,
                                   std::uint32_t* bytesWritten, void* overlapped) {
  // Noted before the plan is asked and before shortening, so the log holds the size asked for,
  // failed writes included.
  writes.push_back(size);
  const auto opened = openPaths.find(file);
  const std::string* path = opened == openPaths.end() ? nullptr : &opened->second;
  if (FaultPlan::fails(DeviceOp::writeFile, path)) return false;
  // Stops at 0 instead of wrapping below it: with a shortfall of 10, a write of 25 passes on 15
  // and a write of 4 passes on 0.
  const std::uint32_t shortened = size > writeShortfall ? size - writeShortfall : 0;
  return real.deviceWriteFile(file, data, shortened, bytesWritten, overlapped);
}

bool FaultyDevice::deviceCloseFile(DeviceHandle file) {
  const auto opened = openPaths.find(file);
  // Decided before the entry is erased, since the path goes with it.
  const bool failing = opened != openPaths.end() && !failingClose.empty() &&
                       opened->second.find(failingClose) != std::string::npos;
  if (opened != openPaths.end()) openPaths.erase(opened);
  // The real close stands first in the condition, so it is made even when the answer is to be
  // false.
  return real.deviceCloseFile(file) && !failing;
}

bool FaultyDevice::deviceFindAllFiles(const DeviceChar* pattern, std::uint32_t flags,
                                      std::uint32_t* count, DeviceFindRecord** records) {
  if (fails(DeviceOp::findAllFiles, "list", pattern)) return false;
  // The pattern has to match the chosen one exactly; any other is listed from the folder.
  auto choice = chosen.find(utf8(pattern));
  if (choice == chosen.end()) {
    const bool listed = real.deviceFindAllFiles(pattern, flags, count, records);
    if (listed && *records != nullptr) openListings[*records] = "listing " + utf8(pattern);
    return listed;
  }
  // An empty choice still hands out an array of one record, with a count of 0. The records start
  // zeroed, which ends each copied name as long as it is shorter than the record's name field.
  const std::vector<Entry>& entries = choice->second;
  *count = static_cast<std::uint32_t>(entries.size());
  *records = new DeviceFindRecord[std::max<std::size_t>(entries.size(), 1)]{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    (*records)[i].attributes = entries[i].directory ? deviceAttributeDirectory : 0x80;
    std::copy(entries[i].name.begin(), entries[i].name.end(), (*records)[i].name);
  }
  // Marks the array as allocated here, which deviceFreeListing needs to know.
  chosenListings.push_back(*records);
  openListings[*records] = "listing " + utf8(pattern);
  return true;
}

bool FaultyDevice::deviceFreeListing(DeviceFindRecord* records) {
  calls.push_back("free");
  openListings.erase(records);
  // Arrays made here with new[] have to be deleted here; other listings go back to the folder
  // device that made them.
  auto mine = std::find(chosenListings.begin(), chosenListings.end(), records);
  if (mine == chosenListings.end()) return real.deviceFreeListing(records);
  delete[] records;
  chosenListings.erase(mine);
  return true;
}

std::vector<std::string> FaultyDevice::stillOpen() const {
  std::vector<std::string> open;
  for (const auto& file : openPaths) open.push_back("device file " + file.second);
  for (const auto& listing : openListings) open.push_back("device " + listing.second);
  return open;
}

bool FaultyDevice::deviceDeleteFile(const DeviceChar* path) {
  // The && keeps a call that is to fail from reaching the disk, here and in the two directory
  // operations below.
  return !fails(DeviceOp::deleteFile, "delete", path) && real.deviceDeleteFile(path);
}

bool FaultyDevice::deviceRemoveDirectory(const DeviceChar* path) {
  return !fails(DeviceOp::removeDirectory, "rmdir", path) && real.deviceRemoveDirectory(path);
}

bool FaultyDevice::deviceCreateDirectory(const DeviceChar* path, const void* security) {
  return !fails(DeviceOp::createDirectory, "mkdir", path) &&
         real.deviceCreateDirectory(path, security);
}

std::int32_t FaultyDevice::deviceConnect(DeviceInitRecord* record) {
  // A negative status is what ConnectedFolder reports as a refused connection.
  if (fails(DeviceOp::connect, nullptr, nullptr)) return -1;
  const std::int32_t status = real.deviceConnect(record);
  // Cleared after the real call; the status and the record's result stay as they were, so the
  // connection still looks accepted.
  if (silent) record->event = 0;
  return status;
}

void FaultyDevice::nameLibraryFolders(const LibraryFolderNames& library) {
  real.nameLibraryFolders(library);
}

std::int32_t FaultyDevice::deviceDisconnect() {
  // Counted without asking the plan, which has no operation for a disconnection.
  ++disconnectCount;
  if (announce) std::fputs("disconnect\n", stderr);
  return real.deviceDisconnect();
}

}  // namespace zm
