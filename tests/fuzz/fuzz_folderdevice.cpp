// The folder device on any path: whatever a path holds, an operation reaches
// only what lies inside the device's folder, never through a link, and
// leaves everything outside it as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/FolderDevice.h"
#include "tests/fuzz/FuzzSupport.h"
#include "transfer/layout.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

const char* const secret = "outside the device";

// The folders come first, since a stream creates only the file itself. The temporary stream closes
// at the end of its statement, so the content is written out on return.
void put(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// A missing file gives an empty text, so outsideIntact also notices when the secret is deleted.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// A device folder with a small library, a name outside ASCII, and links that
// lead out of it and round in a loop; beside it, a folder it must not reach.
struct Sandbox {
  fs::path root;
  fs::path device;
  fs::path outside;

  Sandbox() {
    std::string name = (fs::temp_directory_path() / "zmfuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string.
    root = mkdtemp(name.data());
    device = root / "device";
    outside = root / "outside";
    put(outside / "secret.conf", secret);
    setenv(deviceFolderVariable, device.c_str(), 1);
    rebuild();
  }

  void rebuild() {
    // remove_all deletes a link without following it, so the folder outside survives each rebuild.
    fs::remove_all(device);
    put(device / "Storage" / "mods.d" / "x.conf", "DataPath=./modules/x/\n");
    put(device / "Storage" / "modules" / "x" / "x.dat", "data");
    put(device / "Storage" / u8"\u00c9vangile.txt", "e");
    fs::create_directory_symlink(outside, device / "Storage" / "out");
    fs::create_symlink(outside / "secret.conf", device / "Storage" / "mods.d" / "s.conf");
    // The link leads back to the folder that holds it, so a walk that followed it would find no
    // end.
    fs::create_directory_symlink(device / "Storage", device / "Storage" / "loop");
  }

  // Outside may hold one entry, the secret with its content unchanged, and the root two, device
  // and outside. A file made beside them fails the check, and so does the removal of the device
  // folder itself.
  bool outsideIntact() const {
    std::size_t entries = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(outside)) {
      (void)entry;
      ++entries;
    }
    std::size_t beside = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
      (void)entry;
      ++beside;
    }
    return entries == 1 && beside == 2 && contentOf(outside / "secret.conf") == secret;
  }
};

// Bytes below 0xF0 stand for one unit each, so separators, dots and Latin-1
// letters come often; a byte from 0xF0 up starts a unit of the next two.
std::u16string pathFrom(const std::uint8_t* data, std::size_t size) {
  std::u16string path;
  for (std::size_t i = 0; i < size; ++i) {
    // A lead byte needs two bytes after it; without them it stands for itself. The low byte comes
    // first: 61 F0 AC 20 gives "a" and U+20AC.
    if (data[i] < 0xF0 || i + 2 >= size) {
      path += static_cast<char16_t>(data[i]);
    } else {
      path += static_cast<char16_t>(data[i + 1] | data[i + 2] << 8);
      i += 2;
    }
  }
  return path.substr(0, path.find(u'\0'));
}

void readWhole(FolderDevice& device, DeviceHandle file) {
  char buffer[64];
  std::uint32_t got = 0;
  std::string content;
  while (device.deviceReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
    content.append(buffer, got);
  // The files made in the device folder never hold this text, so finding it means that the read
  // went through a link or out of the folder.
  require(content != secret, "no file outside the device can be read");
  device.deviceCloseFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The order of these statics matters: the sandbox sets the folder variable before the device is
  // made and connected. All three last for the whole run, so only the first input pays for them.
  static Sandbox sandbox;
  static FolderDevice device;
  static const bool connected = [] {
    DeviceInitRecord record = connectionRecord();
    device.nameLibraryFolders(libraryFolderNames());
    return device.deviceConnect(&record) >= 0 && record.result >= 0;
  }();
  require(connected, "the device folder connects");
  // Without a first byte there is no operation to choose, and size - 1 below would wrap around.
  if (size == 0) return 0;

  const std::u16string path = pathFrom(data + 1, size - 1);
  bool changed = false;
  // The first byte picks the operation, the rest is the path: 100 leaves 4, a deletion.
  switch (data[0] % 6) {
    case 0: {
      const DeviceHandle file =
          device.deviceOpenFile(path.c_str(), deviceGenericRead, deviceShareRead, nullptr,
                                deviceOpenExisting, deviceAttributeNormal, 0);
      if (file != invalidDeviceHandle) readWhole(device, file);
      break;
    }
    case 1: {
      std::uint32_t count = 0;
      DeviceFindRecord* records = nullptr;
      if (!device.deviceFindAllFiles(path.c_str(), deviceListingFlags, &count, &records)) break;
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::u16string name(records[i].name, deviceNameCapacity);
        const std::size_t end = name.find(u'\0');
        require(end != std::u16string::npos && end > 0, "each name is terminated, not empty");
        // Without a separator find gives npos, which is greater than end. What follows the
        // terminator does not count.
        require(name.find(u'\\') > end, "no name holds a separator");
      }
      if (records != nullptr) device.deviceFreeListing(records);
      break;
    }
    case 2: {
      const DeviceHandle file =
          device.deviceOpenFile(path.c_str(), deviceGenericWrite, deviceShareRead, nullptr,
                                deviceCreateAlways, deviceAttributeNormal, 0);
      if (file == invalidDeviceHandle) break;
      std::uint32_t written = 0;
      device.deviceWriteFile(file, "w", 1, &written, nullptr);
      device.deviceCloseFile(file);
      // Opening alone may have created or emptied a file, so this counts as a change even if the
      // write fails.
      changed = true;
      break;
    }
    case 3:
      changed = device.deviceCreateDirectory(path.c_str(), nullptr);
      break;
    case 4:
      changed = device.deviceDeleteFile(path.c_str());
      break;
    default:
      changed = device.deviceRemoveDirectory(path.c_str());
      break;
  }
  // This comes before the rebuild, which would make a removed device folder again and so hide its
  // loss.
  require(sandbox.outsideIntact(), "nothing outside the device changes");
  // Each input thus starts from the same folder, and those that change nothing are spared the
  // cost.
  if (changed) sandbox.rebuild();
  return 0;
}
