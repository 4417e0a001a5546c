#pragma once

// Windows' own search of a folder with each entry it finds passed through
// `mark` first: the seam by which a test has the Windows layer see entries
// as Windows would show them where wine does not (a link as a reparse point).

#include <windows.h>

namespace zm {

template <void (*mark)(WIN32_FIND_DATAW&)>
HANDLE WINAPI markedFindFirst(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
  const HANDLE search = FindFirstFileW(pattern, found);
  if (search != INVALID_HANDLE_VALUE) mark(*found);
  return search;
}

template <void (*mark)(WIN32_FIND_DATAW&)>
BOOL WINAPI markedFindNext(HANDLE search, LPWIN32_FIND_DATAW found) {
  const BOOL more = FindNextFileW(search, found);
  if (more) mark(*found);
  return more;
}

}  // namespace zm
