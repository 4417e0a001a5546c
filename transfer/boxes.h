#pragma once

// The error boxes, each by the name of its row of transfer/boxes.def: its
// caption, its message as the user reads it, and its remedy, which README.md's
// table of error boxes also holds with the cause of each. The code and the
// tests name a box, never its texts, so that the compiler holds each caption
// to its message and a box with a part only the run knows to that part.

namespace zm {

// A box whose message the tool shows as it stands.
struct Box {
  const char* caption;
  const char* message;
  const char* remedy;  // Markdown: names of files and programs in backticks
};

// A box whose message holds a part only the run knows (a path, a name), after
// `message` and before `after`.
struct BoxWithPart {
  const char* caption;
  const char* message;
  const char* after;
  const char* remedy;  // Markdown, as a Box's
};

namespace captions {

#define ZM_CAPTION(name, text) inline constexpr char name[] = text;
#define ZM_BOX(name, caption, message, cause, remedy)
#define ZM_BOX_AGAIN(name, caption, box, cause, remedy)
#define ZM_BOX_PATH(name, caption, message, runTimePart, cause, remedy)
#define ZM_BOX_PATH_BETWEEN(name, caption, message, runTimePart, after, cause, remedy)
#include "transfer/boxes.def"
#undef ZM_CAPTION
#undef ZM_BOX
#undef ZM_BOX_AGAIN
#undef ZM_BOX_PATH
#undef ZM_BOX_PATH_BETWEEN

}  // namespace captions

namespace boxes {

#define ZM_CAPTION(name, text)
#define ZM_BOX(name, caption, message, cause, remedy) \
  inline constexpr Box name{captions::caption, message, remedy};
#define ZM_BOX_AGAIN(name, caption, box, cause, ownRemedy) \
  inline constexpr Box name{captions::caption, box.message, ownRemedy};
#define ZM_BOX_PATH(name, caption, message, runTimePart, cause, remedy) \
  inline constexpr BoxWithPart name{captions::caption, message, "", remedy};
#define ZM_BOX_PATH_BETWEEN(name, caption, message, runTimePart, after, cause, remedy) \
  inline constexpr BoxWithPart name{captions::caption, message, after, remedy};
#include "transfer/boxes.def"
#undef ZM_CAPTION
#undef ZM_BOX
#undef ZM_BOX_AGAIN
#undef ZM_BOX_PATH
#undef ZM_BOX_PATH_BETWEEN

}  // namespace boxes

}  // namespace zm
