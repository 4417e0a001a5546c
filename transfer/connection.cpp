// The connection to the device and the box of a failed attempt, with the
// device's own reason.

#include "transfer/connection.h"

#include <cstdint>
#include <string>

#include "platform/DeviceAccess.h"
#include "platform/LocalServices.h"
#include "transfer/boxes.h"
#include "transfer/errors.h"
#include "transfer/layout.h"

namespace zm {

namespace {

constexpr std::uint32_t connectionWait = 10000;

}  // namespace

void connectToDevice() {
  DeviceInitRecord connection = connectionRecord();
  deviceAccess().nameLibraryFolders(libraryFolderNames());
  if (deviceAccess().deviceConnect(&connection) < 0) reportConnectionFailure(boxes::cannotConnect);
  if (!localServices().waitForEvent(connection.event, connectionWait) || connection.result < 0)
    reportConnectionFailure(boxes::noAnswer);
}

void reportConnectionFailure(const Box& box) {
  // The attempt ends once the user has read why it failed.
  const BoxRelease disconnect(BoxRelease::When::afterBox,
                              [] { deviceAccess().deviceDisconnect(); });
  // The device's own reason, where it gives one, follows the message.
  reportErrorWithNote(box, deviceAccess().connectionNote());
}

}  // namespace zm
