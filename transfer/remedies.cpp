// The remedies of the boxes, read from the rows of transfer/boxes.def.

#include "transfer/remedies.h"

#include <cstring>

#include "transfer/messages.h"

namespace zm {

namespace {

struct Row {
  const char* caption;
  const char* message;  // up to a part only the run knows
  const char* remedy;   // Markdown: names of files and programs in backticks
};

#define ZM_CAPTION(name, text)
#define ZM_BOX(caption, name, text, cause, remedy) {messages::caption, messages::name, remedy},
#define ZM_BOX_AGAIN(caption, name, cause, remedy) {messages::caption, messages::name, remedy},
#define ZM_BOX_PATH(caption, name, text, runTimePart, cause, remedy) \
  {messages::caption, messages::name, remedy},
#define ZM_BOX_PATH_BETWEEN(caption, before, text, runTimePart, after, afterText, cause, remedy) \
  {messages::caption, messages::before, remedy},
const Row rows[] = {
#include "transfer/boxes.def"
};
#undef ZM_CAPTION
#undef ZM_BOX
#undef ZM_BOX_AGAIN
#undef ZM_BOX_PATH
#undef ZM_BOX_PATH_BETWEEN

// The cell's text as the box shows it: the box draws no Markdown.
std::string plain(const char* cell) {
  std::string text;
  for (const char* c = cell; *c != 0; ++c)
    if (*c != '`') text += *c;
  return text;
}

bool beginsWith(const char* text, const char* start) {
  return std::strncmp(text, start, std::strlen(start)) == 0;
}

}  // namespace

std::string wrapped(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t lineLength = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t wordLength = end - at;
    if (lineLength == 0) {
      lineLength = wordLength;
    } else if (lineLength + 1 + wordLength <= width) {
      out += ' ';
      lineLength += 1 + wordLength;
    } else {
      out += '\n';
      lineLength = wordLength;
    }
    out.append(text, at, wordLength);
    at = end + 1;
  }
  return out;
}

std::string wrappedPath(const std::string& path, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  while (path.size() - start > width) {
    // The last separator that still fits ends the line; without one the
    // line is full.
    const std::size_t separator = path.find_last_of("\\/", start + width - 1);
    const std::size_t end =
        separator != std::string::npos && separator >= start ? separator + 1 : start + width;
    out.append(path, start, end - start);
    out += '\n';
    start = end;
  }
  out.append(path, start, std::string::npos);
  return out;
}

std::string remedyOf(const char* caption, const char* message) {
  // No row's message begins another's under the same caption
  // (scripts/errorboxes.py checks): the first row that fits is the box's.
  for (const Row& row : rows)
    if (std::strcmp(row.caption, caption) == 0 && beginsWith(message, row.message))
      return wrapped(plain(row.remedy), boxWidth);
  return std::string();
}

std::string withRemedy(const char* caption, const char* message) {
  const std::string remedy = remedyOf(caption, message);
  return remedy.empty() ? std::string(message) : std::string(message) + "\n\n" + remedy;
}

}  // namespace zm
