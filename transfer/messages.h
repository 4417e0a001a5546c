#pragma once

// The captions and the messages of the error boxes, as the user reads them,
// made from the rows of transfer/boxes.def, which also hold what README.md's
// table of error boxes says of each. Each row that names a caption or an
// earlier message checks here that the name exists.
namespace zm::messages {

#define ZM_CAPTION(name, text) inline constexpr char name[] = text;
#define ZM_BOX(caption, name, text, cause, remedy) \
  static_assert(sizeof(caption) > 1);              \
  inline constexpr char name[] = text;
#define ZM_BOX_AGAIN(caption, name, cause, remedy) \
  static_assert(sizeof(caption) > 1 && sizeof(name) > 1);
#define ZM_BOX_PATH(caption, name, text, runTimePart, cause, remedy) \
  static_assert(sizeof(caption) > 1);                                \
  inline constexpr char name[] = text;
#define ZM_BOX_PATH_BETWEEN(caption, before, text, runTimePart, after, afterText, cause, remedy) \
  static_assert(sizeof(caption) > 1);                                                            \
  inline constexpr char before[] = text;                                                         \
  inline constexpr char after[] = afterText;
#include "transfer/boxes.def"
#undef ZM_CAPTION
#undef ZM_BOX
#undef ZM_BOX_AGAIN
#undef ZM_BOX_PATH
#undef ZM_BOX_PATH_BETWEEN

}  // namespace zm::messages
