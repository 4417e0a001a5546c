// The one case fold of names, shared by every layer. Plain C++, no system
// call: the same answer on every platform.
#pragma once

#include <string>

namespace zm {

// The one rule for telling names equal without regard to case, the same on
// every platform and in every locale: each letter of ASCII and of the Latin,
// Greek and Cyrillic single-byte code pages folds to its capital. Module
// names, device folders and the folder device's own names all compare by it.
char16_t foldCase(char16_t c);
bool equalNoCase(const char16_t* a, const char16_t* b);
// The name with every letter folded: names equal without regard to case fold
// to one, which can key a table.
std::u16string foldedName(std::u16string name);
// The folded name as a table's key in half the memory: each unit in the one
// to three bytes that UTF-8 gives its value. Names equal without regard to
// case have one key and no others share it; "\\" stays one byte, so the
// keys of a path's beginnings are the beginnings of its key.
std::string foldedKey(const std::u16string& name);

}  // namespace zm
