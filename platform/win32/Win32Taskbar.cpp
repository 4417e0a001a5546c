// The taskbar button's progress through the shell's ITaskbarList3, made
// the first time it is wanted, once the window exists. Vista has no such
// interface: then the button shows nothing, and nothing is reported.
#include <shobjidl.h>
#include <windows.h>

#include "platform/Taskbar.h"

namespace zm {

namespace {

// Null where the system has no such interface. Kept until the process ends.
ITaskbarList3* taskbar() {
  static ITaskbarList3* const list = [] {
    // COM may be set up already, for the shell's start of a program: either
    // way this thread can use it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ITaskbarList3* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&made))))
      return static_cast<ITaskbarList3*>(nullptr);
    if (FAILED(made->HrInit())) {
      made->Release();
      return static_cast<ITaskbarList3*>(nullptr);
    }
    return made;
  }();
  return list;
}

HWND windowOf(std::uintptr_t window) { return reinterpret_cast<HWND>(window); }

}  // namespace

void showTaskbarProgress(std::uintptr_t window, std::uint64_t done, std::uint64_t total) {
  if (ITaskbarList3* list = taskbar()) list->SetProgressValue(windowOf(window), done, total);
}

void clearTaskbarProgress(std::uintptr_t window) {
  if (ITaskbarList3* list = taskbar()) list->SetProgressState(windowOf(window), TBPF_NOPROGRESS);
}

}  // namespace zm
