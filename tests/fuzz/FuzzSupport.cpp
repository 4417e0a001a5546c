/*
 * Lets fuzz targets run file code without a disk and see each reported error as an exception. A
 * MemoryLocalServices takes the place of the current local services while it lives; opening a file
 * gives a numbered handle, through which reads and writes find the path and then its contents in
 * the file map. LLVMFuzzerInitialize installs the throwing error box, and require aborts on a
 * broken promise.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "transfer/errors.h"

namespace zm {

namespace {

class ThrowingErrorBox : public ErrorBox {
 public:
  void show(const char* caption, const char* message) override {
    throw ReportedError{caption, message};
  }
};

}  // namespace

void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// The services in use are saved before this object replaces them, for the destructor to put back.
MemoryLocalServices::MemoryLocalServices() : previous(localServices()) { useLocalServices(*this); }

MemoryLocalServices::~MemoryLocalServices() { useLocalServices(previous); }

void MemoryLocalServices::reset() {
  files.clear();
  directories.clear();
  // nextHandle keeps counting, so a handle left over from an earlier input matches no open file.
  handles.clear();
}

LocalHandle MemoryLocalServices::openForReading(const char* path) {
  if (files.count(path) == 0) return invalidLocalHandle;
  handles[nextHandle] = Open{path, 0};
  return nextHandle++;
}

LocalHandle MemoryLocalServices::createForWriting(const char* path) {
  const char* separator = std::strrchr(path, '\\');
  // The folder is the text before the last backslash and must match an added one exactly:
  // "a\b.txt" needs "a".
  if (separator == nullptr || directories.count(std::string(path, separator)) == 0)
    return invalidLocalHandle;
  files[path].clear();
  handles[nextHandle] = Open{path, 0};
  return nextHandle++;
}

bool MemoryLocalServices::readFile(LocalHandle file, void* buffer, std::uint32_t size,
                                   std::uint32_t& bytesRead) {
  auto open = handles.find(file);
  require(open != handles.end(), "reads only from an open file");
  const std::string& content = files[open->second.path];
  const std::size_t left = content.size() - open->second.offset;
  // At the end a read succeeds with 0 bytes: of 10 bytes, reads of 8 give 8, 2, then 0.
  bytesRead = static_cast<std::uint32_t>(left < size ? left : size);
  std::memcpy(buffer, content.data() + open->second.offset, bytesRead);
  open->second.offset += bytesRead;
  return true;
}

bool MemoryLocalServices::writeFile(LocalHandle file, const void* data, std::uint32_t size,
                                    std::uint32_t& bytesWritten) {
  auto open = handles.find(file);
  require(open != handles.end(), "writes only to an open file");
  files[open->second.path].append(static_cast<const char*>(data), size);
  bytesWritten = size;
  return true;
}

bool MemoryLocalServices::closeFile(LocalHandle file) {
  require(handles.erase(file) == 1, "closes each file once");
  return true;
}

bool MemoryLocalServices::createDirectory(const char* path) {
  const bool made = directories.count(path) == 0;
  addDirectory(path);
  return made;
}

}  // namespace zm

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static zm::ThrowingErrorBox box;
  zm::useErrorBox(box);
  return 0;
}
