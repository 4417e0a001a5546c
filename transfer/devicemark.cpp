// The run's mark written, read back and deleted through DeviceAccess.

#include "transfer/devicemark.h"

#include "platform/Random.h"
#include "transfer/boxes.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"

namespace zm {

namespace {

constexpr std::size_t idBytes = runIdLength / 2;
constexpr char hexDigits[] = "0123456789abcdef";

void markPath(WidePath& path, const WidePath& root) {
  deviceRunMark(path, root.empty() ? layout::deviceTop.c_str() : root.c_str());
}

DeviceFile openedForReading(const WidePath& path) {
  return DeviceFile(deviceAccess().deviceOpenFile(path.c_str(), deviceGenericRead, deviceShareRead,
                                                  nullptr, deviceOpenExisting,
                                                  deviceAttributeNormal, 0));
}

// The mark's text, or what the device holds in its place: a file much
// longer than an id is no mark of this tool's, and is not read to its end.
bool readMark(const WidePath& path, std::string& text) {
  DeviceFile mark = openedForReading(path);
  if (!mark.valid()) return false;
  char piece[runIdLength + 1];
  for (;;) {
    std::uint32_t got = 0;
    if (!deviceAccess().deviceReadFile(mark.get(), piece, sizeof piece, &got, nullptr) ||
        got > sizeof piece)
      return false;
    if (got == 0) return true;
    text.append(piece, got);
    if (text.size() > runIdLength) return true;
  }
}

bool markThere(const WidePath& path) { return openedForReading(path).valid(); }

}  // namespace

std::string newRunId() {
  unsigned char bytes[idBytes];
  if (!randomBytes(bytes, idBytes))
    reportUnexpectedFailure("the desktop gave no random bytes for the run's id");
  std::string id;
  for (const unsigned char byte : bytes) {
    id += hexDigits[byte >> 4];
    id += hexDigits[byte & 0xf];
  }
  return id;
}

void markDevice(const WidePath& root, const std::string& id) {
  WidePath path;
  markPath(path, root);
  DeviceFile mark(deviceAccess().deviceOpenFile(path.c_str(), deviceGenericWrite, deviceShareRead,
                                                nullptr, deviceCreateAlways, deviceAttributeNormal,
                                                0));
  if (!mark.valid()) reportError(boxes::cannotWriteDevice);
  std::uint32_t written = 0;
  const auto size = static_cast<std::uint32_t>(id.size());
  const bool wholeWritten =
      deviceAccess().deviceWriteFile(mark.get(), id.data(), size, &written, nullptr) &&
      written == size;
  // The device may write the mark only as it closes it.
  const bool closed = deviceAccess().deviceCloseFile(mark.release());
  if (!wholeWritten || !closed) {
    // Best effort: a mark cut short is no run's, and the next run writes it anew.
    deviceAccess().deviceDeleteFile(path.c_str());
    reportError(boxes::cannotWriteDevice);
  }
}

bool deviceMarked(const WidePath& root, const std::string& id) {
  WidePath path;
  markPath(path, root);
  std::string text;
  return readMark(path, text) && text == id;
}

void unmarkDevice(const WidePath& root) {
  WidePath path;
  markPath(path, root);
  if (!deviceAccess().deviceDeleteFile(path.c_str()) && markThere(path))
    reportError(boxes::cannotWriteDevice);
}

}  // namespace zm
