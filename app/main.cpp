// The program's entry point: the last handler and the boxes before the
// window, the library search narrowed (Windows), the font preferred, then the
// application and its one window made and run.
#include <cstdlib>
#include <exception>

#include "app/ZMInstallMGR.h"
#include "platform/Fonts.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/LibrarySearch.h"
#endif

namespace {

zm::ApplicationErrorBox applicationBox;

// Gives the application the boxes while it lives; as it goes, with the
// window and the window's box, they go back to standard error.
class BoxesOwnedBy {
 public:
  explicit BoxesOwnedBy(FXApp& app) { applicationBox.ownedBy(&app); }
  ~BoxesOwnedBy() {
    zm::useErrorBox(applicationBox);
    applicationBox.ownedBy(nullptr);
  }
  BoxesOwnedBy(const BoxesOwnedBy&) = delete;
  BoxesOwnedBy& operator=(const BoxesOwnedBy&) = delete;
};

// The last handler: an exception that nothing caught, or one thrown where
// none may pass, still ends the program with a box and status -1.
[[noreturn]] void endWithBox() {
  const std::exception_ptr failure = std::current_exception();
  zm::reportUnexpectedFailure(failure ? zm::whatFailed(failure).c_str()
                                      : "the program ended where it could not go on");
}

}  // namespace

int main(int argc, char* argv[]) {
  std::set_terminate(endWithBox);
  zm::useErrorBox(applicationBox);
#ifdef _WIN32
  // The tool is often started from a download folder: no library loaded
  // later, by the toolkit or by the remote API library, is looked for there.
  zm::restrictLibrarySearch();
#endif
  zm::preferWindowsFontMetrics();
  FXApp app("ZMInstallMGR", "FoxVersion");
  const BoxesOwnedBy owner(app);
  app.init(argc, argv, true);
  // The toolkit made first, the window after: a failure while the window is
  // being made still has the toolkit to show its box.
  app.create();
  (new zm::ZMInstallMGR(&app))->create();
  return app.run();
}
