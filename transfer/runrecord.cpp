// The record written whole and read back, through LocalServices.

#include "transfer/runrecord.h"

#include <cstring>
#include <string>

#include "platform/LocalServices.h"
#include "platform/Utf.h"
#include "transfer/boxes.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"

namespace zm {

namespace {

// One line each, in UTF-8 whatever the desktop's code page, so that every
// name a device can have goes in: the heading, the run's id (see
// devicemark.h), the root new modules go to, then per module a line
// "module", its configuration's name, its library's root, how its DataPath
// read and its value, and the value of its DataPath in the working library;
// then "end"; last the seal, the CRC-32 of all that
// precedes it, so that a record cut short or with any byte changed is told
// from a whole one.
constexpr char heading[] = "ZMInstallMGR record: the download program started";
// The whole record once every module is on the device, before the device's
// mark goes and the cleanup begins.
constexpr char sentText[] = "ZMInstallMGR record: every module was sent\n";
constexpr char moduleLine[] = "module";
constexpr char endLine[] = "end";
constexpr char sealLabel[] = "seal ";
constexpr std::uint32_t readPiece = 4096;

const char* const readings[] = {"found", "unopened", "unread", "missing"};
constexpr std::size_t readingCount = sizeof readings / sizeof readings[0];

[[noreturn]] void cannotWrite() { reportError(boxes::cannotWritePc); }

// Appends one field and its line end; a field that would not read back as
// it stands cannot be recorded.
void addLine(std::string& text, const std::string& field) {
  if (field.find_first_of("\r\n") != std::string::npos) cannotWrite();
  text += field;
  text += '\n';
}

void addWide(std::string& text, const std::u16string& field) {
  std::string utf8;
  if (!utf16ToUtf8(field, utf8)) cannotWrite();
  addLine(text, utf8);
}

// CRC-32 (the polynomial of zip and PNG), bit by bit: a record is small.
std::uint32_t crc32(const std::string& text) {
  std::uint32_t crc = 0xffffffffu;
  for (const char c : text) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The seal's line for the text before it.
std::string sealOf(const std::string& text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string line = sealLabel;
  const std::uint32_t crc = crc32(text);
  for (int shift = 28; shift >= 0; shift -= 4) line += digits[(crc >> shift) & 0xfu];
  line += '\n';
  return line;
}

std::string sealed(const std::string& text) { return text + sealOf(text); }

// The text of a sealed record without its seal; false when the seal is
// missing or does not match.
bool unsealed(const std::string& text, std::string& body) {
  if (text.empty() || text.back() != '\n') return false;
  const std::size_t last = text.rfind('\n', text.size() - 2);
  const std::size_t start = last == std::string::npos ? 0 : last + 1;
  body = text.substr(0, start);
  return text.compare(start, std::string::npos, sealOf(body)) == 0;
}

// The whole text of the record; false when it cannot be read.
bool recordText(std::string& text) {
  LocalFile file(localServices().openForReading(layout::recordPath.c_str()));
  if (!file.valid()) return false;
  char piece[readPiece];
  for (;;) {
    std::uint32_t got = 0;
    if (!localServices().readFile(file.get(), piece, readPiece, got) || got > readPiece)
      return false;
    if (got == 0) return true;
    text.append(piece, got);
  }
}

// Takes the next line of `text` from `at` into `line`; false at the end.
bool nextLine(const std::string& text, std::size_t& at, std::string& line) {
  const std::size_t end = text.find('\n', at);
  if (end == std::string::npos) return false;
  line = text.substr(at, end - at);
  at = end + 1;
  return true;
}

// The id, root and modules of a whole record's text, without its seal;
// false for anything else.
bool parse(const std::string& text, std::string& id, WidePath& root,
           std::vector<ConfOrigin>& origins) {
  std::size_t at = 0;
  std::string line;
  std::u16string wide;
  if (!nextLine(text, at, line) || line != heading) return false;
  if (!nextLine(text, at, id)) return false;
  if (!nextLine(text, at, line) || !utf8ToUtf16(line, wide) || !root.assign(wide.c_str()))
    return false;
  while (nextLine(text, at, line)) {
    if (line == endLine) return at == text.size();
    if (line != moduleLine) return false;
    std::string name, library, reading, value, working;
    ConfOrigin origin;
    if (!nextLine(text, at, name) || !nextLine(text, at, library) || !nextLine(text, at, reading) ||
        !nextLine(text, at, value) || !nextLine(text, at, working) || name.empty() ||
        !utf8ToUtf16(name, origin.name) || !utf8ToUtf16(library, origin.library))
      return false;
    std::size_t kind = 0;
    while (kind < readingCount && reading != readings[kind]) ++kind;
    if (kind == readingCount) return false;
    origin.dataPath.read = static_cast<DataPathEntry::Read>(kind);
    origin.dataPath.value = value;
    origin.workingDataPath = working;
    origins.push_back(origin);
  }
  return false;
}

// Writes `text` whole beside the record, then puts it in its place: a run
// cut short leaves the record before it, or this one, never a part.
bool writeWhole(const std::string& text) {
  LocalServices& local = localServices();
  LocalFile file(local.createForWriting(layout::newRecordPath.c_str()));
  if (!file.valid()) return false;
  std::uint32_t written = 0;
  const auto size = static_cast<std::uint32_t>(text.size());
  const bool whole = local.writeFile(file.get(), text.data(), size, written) && written == size;
  const bool closed = closeWrittenFile(file);
  return whole && closed &&
         local.replaceFile(layout::newRecordPath.c_str(), layout::recordPath.c_str());
}

}  // namespace

RecordReading readRunRecord(DeviceLibraries& libraries, WidePath& root, std::string& id) {
  // Looked for by listing: a record that is there but cannot be read is
  // still a record.
  LocalSearch search;
  bool there = false;
  if (search.start(layout::recordPath.c_str()))
    for (const LocalFindData& entry : search) there = there || !entry.isDirectory;
  search.close();
  if (!there) return RecordReading::none;

  std::string text, body, recordedId;
  WidePath recordedRoot;
  std::vector<ConfOrigin> recorded;
  if (!recordText(text) || !unsealed(text, body)) return RecordReading::unreadable;
  if (body == sentText) return RecordReading::sent;
  if (!parse(body, recordedId, recordedRoot, recorded)) return RecordReading::unreadable;
  libraries.origins.insert(libraries.origins.end(), recorded.begin(), recorded.end());
  root.assign(recordedRoot.c_str());
  id = recordedId;
  return RecordReading::read;
}

void writeRunRecord(const DeviceLibraries& libraries, const std::string& id) {
  std::string text;
  addLine(text, heading);
  addLine(text, id);
  addWide(text, libraries.root.c_str());
  for (const ConfOrigin& origin : libraries.origins) {
    addLine(text, moduleLine);
    addWide(text, origin.name);
    addWide(text, origin.library);
    addLine(text, readings[static_cast<std::size_t>(origin.dataPath.read)]);
    addLine(text, origin.dataPath.value);
    addLine(text, origin.workingDataPath);
  }
  addLine(text, endLine);

  if (!writeWhole(sealed(text))) cannotWrite();
}

void writeSentRecord() {
  if (!writeWhole(sealed(sentText))) cannotWrite();
}

}  // namespace zm
