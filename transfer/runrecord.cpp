// The record written whole and read back, through LocalServices.

#include "transfer/runrecord.h"

#include <cstring>
#include <string>

#include "platform/LocalServices.h"
#include "transfer/errors.h"
#include "transfer/handles.h"
#include "transfer/layout.h"
#include "transfer/messages.h"
#include "transfer/text.h"

namespace zm {

namespace {

// One line each, in the desktop's narrow code page: the heading, the root
// new modules go to, then per module a line "module", its configuration's name, its library's root,
// how its DataPath read and its value, and the value of its DataPath in the working
// library; last "end", so that a record cut short is told from a whole one.
constexpr char heading[] = "ZMInstallMGR record: the download program started";
// The whole record once every module is on the device, as the cleanup begins.
constexpr char sentText[] = "ZMInstallMGR record: every module was sent\n";
constexpr char moduleLine[] = "module";
constexpr char endLine[] = "end";
constexpr std::uint32_t readPiece = 4096;

const char* const readings[] = {"found", "unopened", "unread", "missing"};
constexpr std::size_t readingCount = sizeof readings / sizeof readings[0];

[[noreturn]] void cannotWrite() { reportError(messages::processFailed, messages::cannotWritePc); }

// Appends one field and its line end; a field that would not read back as
// it stands cannot be recorded.
void addLine(std::string& text, const std::string& field) {
  if (field.find_first_of("\r\n") != std::string::npos) cannotWrite();
  text += field;
  text += '\n';
}

void addWide(std::string& text, const std::u16string& field) {
  if (!convertsFaithfully(field.c_str())) cannotWrite();
  addLine(text, toNarrow(field.c_str()));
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

// The root and modules of a whole record; false for anything else.
bool parse(const std::string& text, WidePath& root, std::vector<ConfOrigin>& origins) {
  std::size_t at = 0;
  std::string line;
  if (!nextLine(text, at, line) || line != heading) return false;
  if (!nextLine(text, at, line) || !convertsFaithfully(line.c_str()) ||
      !root.assign(toWide(line.c_str())))
    return false;
  while (nextLine(text, at, line)) {
    if (line == endLine) return at == text.size();
    if (line != moduleLine) return false;
    std::string name, library, reading, value, working;
    if (!nextLine(text, at, name) || !nextLine(text, at, library) || !nextLine(text, at, reading) ||
        !nextLine(text, at, value) || !nextLine(text, at, working) || name.empty() ||
        !convertsFaithfully(name.c_str()) || !convertsFaithfully(library.c_str()))
      return false;
    ConfOrigin origin;
    origin.name = toWide(name.c_str());
    origin.library = toWide(library.c_str());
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
  file.close();
  return whole && local.replaceFile(layout::newRecordPath.c_str(), layout::recordPath.c_str());
}

}  // namespace

RecordReading readRunRecord(DeviceLibraries& libraries, WidePath& root) {
  // Looked for by listing: a record that is there but cannot be read is
  // still a record.
  LocalSearch search;
  bool there = false;
  if (search.start(layout::recordPath.c_str()))
    for (const LocalFindData& entry : search) there = there || !entry.isDirectory;
  search.close();
  if (!there) return RecordReading::none;

  std::string text;
  WidePath recordedRoot;
  std::vector<ConfOrigin> recorded;
  if (!recordText(text)) return RecordReading::unreadable;
  if (text == sentText) return RecordReading::sent;
  if (!parse(text, recordedRoot, recorded)) return RecordReading::unreadable;
  libraries.origins.insert(libraries.origins.end(), recorded.begin(), recorded.end());
  root.assign(recordedRoot.c_str());
  return RecordReading::read;
}

void writeRunRecord(const DeviceLibraries& libraries) {
  std::string text;
  addLine(text, heading);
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

  if (!writeWhole(text)) cannotWrite();
}

void writeSentRecord() {
  if (!writeWhole(sentText)) cannotWrite();
}

}  // namespace zm
