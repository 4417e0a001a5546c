#include "app/ZMInstallMGR.h"
#include "platform/Fonts.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/LibrarySearch.h"
#endif

int main(int argc, char* argv[]) {
#ifdef _WIN32
  // The tool is often started from a download folder: no library loaded
  // later, by the toolkit or by the remote API library, is looked for there.
  zm::restrictLibrarySearch();
#endif
  zm::preferWindowsFontMetrics();
  FXApp application("ZMInstallMGR", "FoxVersion");
  application.init(argc, argv, true);
  new zm::ZMInstallMGR(&application);
  application.create();
  return application.run();
}
