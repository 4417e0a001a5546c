// The connection of a device to a folder for the length of a test.
#include "tests/support/ConnectedFolder.h"

#include <cstdlib>

#include "platform/FolderDevice.h"
#include "tests/support/TestSupport.h"

namespace zm {

// Makes the folder, names it in the environment, connects the device and keeps the outcome as text
// rather than throwing on a refusal, so a test has to look at failure() before it uses the device.
ConnectedFolder::ConnectedFolder(DeviceAccess& device, const std::filesystem::path& folder)
    : device(device) {
  std::filesystem::create_directories(folder);
  setenv(deviceFolderVariable, folder.string().c_str(), 1);
  DeviceInitRecord record = connectionRecord();
  const std::int32_t status = connectAsACard(device, record);
  // A negative status means the call itself was refused; otherwise the device's own answer in the
  // record decides, and only 0 leaves the problem empty.
  if (status < 0)
    problem = "the connection to the folder device " + folder.string() + " was refused";
  else if (record.result != 0)
    problem = "the folder device " + folder.string() + " answered " + std::to_string(record.result);
}

ConnectedFolder::~ConnectedFolder() {
  device.deviceDisconnect();
  unsetenv(deviceFolderVariable);
}

}  // namespace zm
