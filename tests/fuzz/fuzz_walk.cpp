// locateDeviceLibrary over any device tree the input describes, names of any
// units included: the walk ends, gives back every listing and every handle,
// on success and on a reported error alike, and leaves a root that ends in
// "\\" and fits its buffer.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "transfer/devicelibrary.h"

using namespace zm;

namespace {

// node is an index into TreeDevice::nodes and has a meaning only for a directory; a file keeps 0.
struct Entry {
  std::u16string name;  // as long as the input says: it may fill the record unterminated
  bool directory;
  std::size_t node;  // the directory's own listing
};

// A device whose directories are the nodes of a tree read from the input.
class TreeDevice : public DeviceAccess {
 public:
  // nodes[0] is the root's listing. The two sets hold what was handed out and not yet given back,
  // so both must be empty once the walk is over.
  std::vector<std::vector<Entry>> nodes;
  std::set<DeviceFindRecord*> listings;
  std::set<DeviceHandle> openFiles;
  std::size_t mostListingsAtOnce = 0;

  // Each entry is a header byte, a length byte taken modulo 32, and its name. In the header 0x80
  // marks a directory, 0x40 a name that fills the record, and the low six bits choose the parent.
  // 80 01 61 01 01 62 makes a directory "a" in the root and a file "b" inside it. Input that runs
  // out just shortens the last name.
  void build(const std::uint8_t* data, std::size_t size) {
    nodes.assign(1, {});
    for (std::size_t i = 0; i + 1 < size;) {
      const std::uint8_t header = data[i++];
      std::size_t length = data[i++] % 32;
      Entry entry{u"", (header & 0x80) != 0, 0};
      for (; length > 0 && i < size; --length) entry.name += nameUnit(data, size, i);
      // A name that fills the whole record, with no terminator in it.
      if (header & 0x40) entry.name.resize(deviceNameCapacity, entry.name.empty() ? u'n' : u'x');
      if (entry.directory) {
        entry.node = nodes.size();
        nodes.emplace_back();
      }
      // A new directory's own node is the last one and is left out of the choice, so its parent
      // has a lower index. That rules out cycles and keeps the tree finite.
      nodes[(header & 0x3F) % (entry.directory ? nodes.size() - 1 : nodes.size())].push_back(entry);
    }
  }

  DeviceHandle deviceOpenFile(const DeviceChar* path, std::uint32_t, std::uint32_t, const void*,
                              std::uint32_t, std::uint32_t, DeviceHandle) override {
    // The path is split after its last backslash: the first part, separator included, must lead to
    // a node, and the rest must be the exact name of a file there.
    const std::u16string whole(path);
    const std::size_t split = whole.rfind(u'\\');
    std::size_t node = 0;
    if (split == std::u16string::npos || !find(whole.substr(0, split + 1), node)) return -1;
    for (const Entry& entry : nodes[node])
      if (!entry.directory && entry.name == whole.substr(split + 1)) {
        openFiles.insert(nextHandle);
        return nextHandle++;
      }
    return -1;
  }
  bool deviceReadFile(DeviceHandle file, void* buffer, std::uint32_t size, std::uint32_t* got,
                      void*) override {
    require(openFiles.count(file) == 1, "reads only from an open device file");
    // The first read of a handle delivers the whole text of 22 bytes and later reads report 0
    // bytes, the end of the file. A buffer too small for the text gets 0 bytes at once.
    const std::string content = "DataPath=./modules/x/\n";
    *got = reads[file]++ == 0 && size >= content.size() ? content.size() : 0;
    content.copy(static_cast<char*>(buffer), *got);
    return true;
  }
  bool deviceWriteFile(DeviceHandle, const void*, std::uint32_t, std::uint32_t*, void*) override {
    require(false, "the walk writes nothing to the device");
    return false;
  }
  bool deviceCloseFile(DeviceHandle file) override {
    require(openFiles.erase(file) == 1, "closes each device file once");
    return true;
  }
  bool deviceFindAllFiles(const DeviceChar* pattern, std::uint32_t flags, std::uint32_t* count,
                          DeviceFindRecord** records) override {
    require(flags == deviceListingFlags, "listings ask for attributes and names");
    // The pattern is a directory path, final separator included, followed by "*"; only the star is
    // removed before the lookup.
    const std::u16string whole(pattern);
    std::size_t node = 0;
    if (whole.empty() || whole.back() != u'*' || !find(whole.substr(0, whole.size() - 1), node))
      return false;
    const std::vector<Entry>& entries = nodes[node];
    *count = static_cast<std::uint32_t>(entries.size());
    *records = new DeviceFindRecord[entries.size() + 1]{};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      (*records)[i].attributes = entries[i].directory ? deviceAttributeDirectory : 0x80;
      // copy writes no terminator. A shorter name is ended by the zeros the record was created
      // with, while one of deviceNameCapacity units has no end inside the record.
      entries[i].name.copy((*records)[i].name, deviceNameCapacity);
    }
    listings.insert(*records);
    if (listings.size() > mostListingsAtOnce) mostListingsAtOnce = listings.size();
    return true;
  }
  bool deviceFreeListing(DeviceFindRecord* records) override {
    require(listings.erase(records) == 1, "frees each listing once");
    delete[] records;
    return true;
  }
  bool deviceDeleteFile(const DeviceChar*) override { return false; }
  bool deviceRemoveDirectory(const DeviceChar*) override { return false; }
  bool deviceCreateDirectory(const DeviceChar*, const void*) override { return false; }
  std::int32_t deviceConnect(DeviceInitRecord*) override { return 0; }
  std::int32_t deviceDisconnect() override { return 0; }

 private:
  // i is moved past whatever was used, so the caller's loop resumes behind it. A zero unit stays
  // in the entry's name; a directory named so cannot be looked up again, as a path ends at that
  // zero.
  static char16_t nameUnit(const std::uint8_t* data, std::size_t size, std::size_t& i) {
    const std::uint8_t byte = data[i++];
    if (byte < 0xF0 || i + 1 >= size) return byte;
    const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    i += 2;
    return unit;
  }

  // The node of a directory path "\\a\\b\\": each step is a directory entry's
  // exact name, as the walk was given it.
  bool find(const std::u16string& directory, std::size_t& node) const {
    // For "\\a\\b\\" the steps are "a" at 1 and "b" at 3, and at then equals the size, 5. "\\"
    // alone takes no step and is node 0. A path without its final separator is refused, and of
    // equal names the first entry wins.
    if (directory.empty() || directory[0] != u'\\') return false;
    node = 0;
    std::size_t at = 1;
    while (at < directory.size()) {
      const std::size_t end = directory.find(u'\\', at);
      if (end == std::u16string::npos) return false;
      const std::u16string step = directory.substr(at, end - at);
      bool found = false;
      for (const Entry& entry : nodes[node])
        if (entry.directory && entry.name == step) {
          node = entry.node;
          found = true;
          break;
        }
      if (!found) return false;
      at = end + 1;
    }
    return true;
  }

  std::map<DeviceHandle, int> reads;
  // Handles are not reused, so a second close of the same one is noticed and reads starts at 0 for
  // each open.
  DeviceHandle nextHandle = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryLocalServices local;
  // Built anew for each input, so no listing, handle or maximum carries over, whereas the static
  // local services need their reset.
  TreeDevice device;
  useDeviceAccess(device);
  device.build(data, size);
  local.reset();
  local.addDirectory("mods.d");

  DeviceLibraries libraries;
  try {
    // A reported error is an allowed outcome; it is swallowed so that the checks below hold for
    // failed walks as well.
    locateDeviceLibrary(libraries, u"\\");
  } catch (const ReportedError&) {
  }
  require(device.listings.empty(), "every listing is freed");
  require(device.openFiles.empty(), "every device file is closed");
  require(local.openHandles() == 0, "every local file is closed");
  // The bound counts two units of path, a letter and a separator, for each listing held at once.
  require(device.mostListingsAtOnce <= deviceNameCapacity / 2, "one listing per level");
  const std::u16string root = libraries.root.c_str();
  require(root.size() < WidePath::capacity, "the root fits its buffer");
  require(root.empty() || root.back() == u'\\', "the root is a directory path");
  return 0;
}
