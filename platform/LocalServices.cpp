// Which desktop services and window service the transfer code uses, and how
// often the window is served while a run waits.
#include "platform/LocalServices.h"

namespace zm {

namespace {
LocalServices* installedServices = nullptr;
WindowService* installedWindow = nullptr;
// Often enough that a covered window is drawn again without a visible lag,
// and that Windows never takes it for hung.
std::uint32_t step = 50;
std::uintptr_t owner = 0;
}  // namespace

LocalServices& localServices() {
  if (installedServices == nullptr) installedServices = &platformLocalServices();
  return *installedServices;
}

void useLocalServices(LocalServices& services) { installedServices = &services; }

void useWindowService(WindowService* service) { installedWindow = service; }

bool windowServed() { return installedWindow != nullptr; }

void serveWindow() {
  if (installedWindow != nullptr) installedWindow->serve();
}

std::uint32_t waitStep() { return step; }

void setWaitStep(std::uint32_t milliseconds) { step = milliseconds; }

std::uintptr_t ownerWindow() { return owner; }

void useOwnerWindow(std::uintptr_t window) { owner = window; }

}  // namespace zm
