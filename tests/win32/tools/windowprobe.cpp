// Asks a window, from another process, what the shell asks to tell a hung
// window: "windowprobe TITLE" sends it WM_NULL with SMTO_ABORTIFHUNG and a
// limit of a second, and exits 0 when it answered, 2 when it did not, 3 when
// no window has the title TITLE. "windowprobe TITLE close" posts it WM_CLOSE,
// as its close button does, and exits 0, or 3.
#include <windows.h>

#include <cstring>

int main(int argc, char* argv[]) {
  if (argc < 2) return 1;
  const HWND window = FindWindowA(nullptr, argv[1]);
  if (window == nullptr) return 3;
  if (argc > 2 && std::strcmp(argv[2], "close") == 0)
    return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0 ? 0 : 2;
}
