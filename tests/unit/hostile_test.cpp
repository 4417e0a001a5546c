#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/FolderDevice.h"
#include "platform/LocalServices.h"
#include "tests/support/TestSupport.h"

using ::testing::ExitedWithCode;

namespace {

// Connects a device made before anything asked for the platform's local
// services, then ends the process with the device still connected.
[[noreturn]] void exitWhileConnected() {
  static FolderDevice device;
  DeviceInitRecord record = {12, 0, 0};
  device.deviceConnect(&record);
  std::exit(record.result == 0 && localServices().waitForEvent(record.event, 0) ? 0 : 1);
}

// Found by fuzzing the folder device: such a device gave its event back, from
// its destructor, to services already destroyed. The sanitized build sees the
// use after free; ctest runs each test in a process of its own, so the
// services are first asked for inside exitWhileConnected.
TEST(StaticLifetimes, ADeviceConnectedAtExitOutlivesNothingItNeeds) {
  InTempDir here;
  std::filesystem::create_directory("dev");
  setenv("ZMINSTALL_DEVICE", "dev", 1);
  EXPECT_EXIT(exitWhileConnected(), ExitedWithCode(0), "");
  unsetenv("ZMINSTALL_DEVICE");
}

}  // namespace
