#include "platform/LocalServices.h"

namespace zm {

namespace {
LocalServices* installedServices = nullptr;
}

LocalServices& localServices() {
  if (installedServices == nullptr) installedServices = &platformLocalServices();
  return *installedServices;
}

void useLocalServices(LocalServices& services) { installedServices = &services; }

}  // namespace zm
