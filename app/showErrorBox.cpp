#include "app/ZMInstallMGR.h"

void ZMInstallMGR::showErrorBox(const char* caption, const char* message) {
  // The message is data: a "%" in it must show as written.
  FXMessageBox::error(this, MBOX_OK, caption, "%s", message);
}
