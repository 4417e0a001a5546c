// The connection to the device and the box of a failed attempt, with the
// device's own reason.

#include "transfer/connection.h"

#include <cstdint>
#include <string>

#include "platform/DeviceAccess.h"
#include "platform/LocalServices.h"
#include "transfer/errors.h"
#include "transfer/messages.h"

namespace zm {

namespace {

constexpr std::uint32_t connectionWait = 10000;

}  // namespace

void connectToDevice() {
  DeviceInitRecord connection = connectionRecord();
  if (deviceAccess().deviceConnect(&connection) < 0)
    reportConnectionFailure(messages::connectFailed, messages::cannotConnect);
  if (!localServices().waitForEvent(connection.event, connectionWait) || connection.result < 0)
    reportConnectionFailure(messages::answerFailed, messages::noAnswer);
}

void reportConnectionFailure(const char* caption, const char* message) {
  // The device's own reason follows as a paragraph of its own.
  std::string shown = message;
  const char* note = deviceAccess().connectionNote();
  if (*note != 0) {
    shown += "\n\n";
    shown += note;
  }
  // The attempt ends once the user has read why it failed.
  const BoxRelease disconnect(BoxRelease::When::afterBox,
                              [] { deviceAccess().deviceDisconnect(); });
  reportError(caption, shown.c_str());
}

}  // namespace zm
