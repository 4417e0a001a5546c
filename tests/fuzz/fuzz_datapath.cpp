// readDataPath on any configuration file: the data directory it gives, or the
// error it reports, is the one the entry's rule gives, worked out here anew.
#include <cctype>
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "transfer/boxes.h"
#include "transfer/datadirectory.h"
#include "transfer/remedies.h"

using namespace zm;

namespace {

// The box's message, then its remedy.
const std::string noMatch = shownText(boxes::noDataPath);
const std::string tooLong = boxes::pathTooLong.message;

// The key at the start of a line: the text's or one after "\n" or "\r".
std::size_t findKey(const std::string& text) {
  const std::string key = "DATAPATH=.";
  for (std::size_t at = 0; at + key.size() <= text.size(); ++at) {
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
    std::size_t i = 0;
    while (i < key.size() && std::toupper(static_cast<unsigned char>(text[at + i])) == key[i]) ++i;
    if (i == key.size()) return at;
  }
  return std::string::npos;
}

// The data directory: the value's characters between its first and its last
// separator, "/" or "\\" (that separator not being the first character), "/"
// after the first turned into "\\". Empty when there is no such separator.
// The files in memory lie in no folder, so a value never names its folder
// whole here.
std::string expectedDirectory(const std::string& value) {
  const std::size_t last = value.find_last_of("/\\");
  if (last == std::string::npos || last < 1) return "";
  std::string dir = value.substr(1, last - 1);
  for (std::size_t i = 1; i < dir.size(); ++i)
    if (dir[i] == '/') dir[i] = '\\';
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryLocalServices local;
  const std::string content(reinterpret_cast<const char*>(data), size);
  local.reset();
  local.put("mods.d\\m.conf", content);

  const std::string text = content.substr(0, content.find('\0'));
  const std::size_t key = findKey(text);
  std::string expected;
  if (key != std::string::npos) {
    const std::string rest = text.substr(key + 10);
    expected = expectedDirectory(rest.substr(0, rest.find_first_of("\r\n")));
  }

  NarrowPath dir;
  try {
    readDataPath(u"m.conf", dir);
  } catch (const ReportedError& error) {
    require(local.openHandles() == 0, "the file is closed before the error box");
    require(error.caption == captions::processFailed, "the caption of a failed read");
    if (key == std::string::npos) {
      require(error.message == noMatch, "no key: the no-match error");
    } else {
      require(expected.size() >= NarrowPath::capacity, "only a directory too long is refused");
      require(error.message.compare(0, tooLong.size(), tooLong) == 0, "the too-long error");
    }
    return 0;
  }
  require(key != std::string::npos, "a file without the key is refused");
  require(local.openHandles() == 0, "the file is closed");
  require(dir.c_str() == expected, "the data directory follows the rule");
  return 0;
}
