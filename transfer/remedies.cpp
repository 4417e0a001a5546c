// The remedies of the boxes, as their rows of transfer/boxes.def give them.

#include "transfer/remedies.h"

namespace zm {

namespace {

// The cell's text as the box shows it: the box draws no Markdown.
std::string plain(const char* cell) {
  std::string text;
  for (const char* c = cell; *c != 0; ++c)
    if (*c != '`') text += *c;
  return text;
}

std::string withRemedy(std::string message, const char* remedy) {
  return message + "\n\n" + remedyText(remedy);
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

std::string remedyText(const char* remedy) { return wrapped(plain(remedy), boxWidth); }

std::string shownText(const Box& box) { return withRemedy(box.message, box.remedy); }

std::string shownText(const BoxWithPart& box, const std::string& part) {
  return withRemedy(box.message + part + box.after, box.remedy);
}

std::string shownTextWithNote(const Box& box, const std::string& note) {
  return withRemedy(note.empty() ? std::string(box.message) : box.message + ("\n\n" + note),
                    box.remedy);
}

}  // namespace zm
