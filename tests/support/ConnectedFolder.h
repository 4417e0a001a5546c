#pragma once

// A device connected to a folder while the object lives, for the tests and
// the benchmarks that work on the device's files: the folder, made when
// missing, is named in ZMINSTALL_DEVICE and connected to as a card; at the
// end the device is disconnected and the variable unset.

#include <filesystem>
#include <string>

#include "platform/DeviceAccess.h"

namespace zm {

class ConnectedFolder {
 public:
  ConnectedFolder(DeviceAccess& device, const std::filesystem::path& folder);
  ~ConnectedFolder();
  ConnectedFolder(const ConnectedFolder&) = delete;
  ConnectedFolder& operator=(const ConnectedFolder&) = delete;

  // Empty once the device has answered that it is connected; otherwise what
  // went wrong, with the folder's name.
  const std::string& failure() const { return problem; }

 private:
  DeviceAccess& device;
  std::string problem;
};

}  // namespace zm
