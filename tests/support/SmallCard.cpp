// The small card that fills up for real: a tmpfs mounted while it lives.
#include "tests/support/SmallCard.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zm {

SmallCard::SmallCard(const std::filesystem::path& at, const std::string& size) : folder(at) {
  if (geteuid() != 0) {
    why = "mounting a card needs root";
    return;
  }
  std::filesystem::create_directories(folder);
  const std::string options = "size=" + size;
  isMounted = mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!isMounted) why = std::string("mount: ") + std::strerror(errno);
}

SmallCard::~SmallCard() {
  if (isMounted) umount2(folder.c_str(), MNT_DETACH);
}

}  // namespace zm
