// Asks a window, from another process, what the shell asks to tell a hung
// window: "windowprobe TITLE" sends it WM_NULL with SMTO_ABORTIFHUNG and a
// limit of a second, and exits 0 when it answered, 2 when it did not, 3 when
// no window has the title TITLE. "windowprobe TITLE close" posts it WM_CLOSE,
// as its close button does, and exits 0, or 3. "windowprobe TITLE watch"
// asks it so every 200 ms until it has gone, and prints one line for each
// question: the milliseconds since the first, "answered" or "unanswered",
// and "enabled" or "disabled" as the window's button then is (its topmost
// control inside the frame); a question the window's end cut short is no
// line. It exits 0 when every question was answered, 2 when one was not, 3
// when no window has the title.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

bool answers(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) != 0;
}

struct Topmost {
  HWND window;
  HWND found = nullptr;
  LONG top = 0;
};

// The controls lie inside the window's frame: grandchildren of the window.
BOOL CALLBACK lookAt(HWND child, LPARAM given) {
  auto& topmost = *reinterpret_cast<Topmost*>(given);
  RECT rect;
  if (GetParent(child) == topmost.window || !GetWindowRect(child, &rect)) return TRUE;
  if (topmost.found == nullptr || rect.top < topmost.top) {
    topmost.found = child;
    topmost.top = rect.top;
  }
  return TRUE;
}

const char* buttonState(HWND window) {
  Topmost topmost{window};
  EnumChildWindows(window, lookAt, reinterpret_cast<LPARAM>(&topmost));
  if (topmost.found == nullptr) return "none";
  return IsWindowEnabled(topmost.found) ? "enabled" : "disabled";
}

int watch(HWND window) {
  const ULONGLONG start = GetTickCount64();
  int status = 0;
  while (IsWindow(window)) {
    const ULONGLONG asked = GetTickCount64();
    const bool answered = answers(window);
    const char* button = buttonState(window);
    if (!IsWindow(window)) break;
    if (!answered) status = 2;
    std::printf("%llu %s %s\n", static_cast<unsigned long long>(asked - start),
                answered ? "answered" : "unanswered", button);
    std::fflush(stdout);
    Sleep(200);
  }
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) return 1;
  const HWND window = FindWindowA(nullptr, argv[1]);
  if (window == nullptr) return 3;
  if (argc > 2 && std::strcmp(argv[2], "close") == 0)
    return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
  if (argc > 2 && std::strcmp(argv[2], "watch") == 0) return watch(window);
  return answers(window) ? 0 : 2;
}
