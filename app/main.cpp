#include "app/ZMInstallMGR.h"
#include "platform/Fonts.h"

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char* argv[]) {
#ifdef _WIN32
  // The tool is often started from a download folder: no library loaded
  // later, by the toolkit or by the remote API library, is looked for in the
  // current directory.
  SetDllDirectoryA("");
#endif
  zm::preferWindowsFontMetrics();
  FXApp application("ZMInstallMGR", "FoxVersion");
  application.init(argc, argv, true);
  new zm::ZMInstallMGR(&application);
  application.create();
  return application.run();
}
