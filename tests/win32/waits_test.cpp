// The ten seconds the program gives the device to answer its connection,
// on the Win32 services, against the tests' rapi.dll told to answer only
// after ten minutes. The clock moves as the waits ask: each looks at the
// real event and queue at once and then counts as having taken the whole
// time it was given, so the limit is reached in no time.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/RapiDevice.h"
#include "platform/win32/Win32LocalServices.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Win32Support.h"
#include "transfer/connection.h"

namespace zm {

namespace {

// The clock's time and the steps the waits took. A wait that keeps asking
// after its limit is let end by the event it waits for once it has taken
// far more steps than its limit needs, so that it shows as an answer.
struct Clock {
  std::uint64_t now = 5000;
  std::uint64_t answerAt = UINT64_MAX;
  std::vector<DWORD> steps;
};
Clock clock;
constexpr std::size_t endlessSteps = 1000;

std::uint64_t clockTime() { return clock.now; }

DWORD WINAPI timedWait(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wake,
                       DWORD flags) {
  clock.steps.push_back(milliseconds);
  if (clock.now + milliseconds >= clock.answerAt) {
    clock.now = std::max(clock.now, clock.answerAt);
    SetEvent(handles[0]);
  }
  if (clock.steps.size() >= endlessSteps) SetEvent(handles[0]);
  const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles, 0, wake, flags);
  if (woke == WAIT_TIMEOUT) clock.now += milliseconds;
  return woke;
}

class Win32ConnectionWait : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = Clock();
    setWaitStep(step);
    SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", device.path().string().c_str());
    SetEnvironmentVariableA("ZMTEST_RAPI_ANSWER_MS", "600000");
  }
  void TearDown() override {
    SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", nullptr);
    SetEnvironmentVariableA("ZMTEST_RAPI_ANSWER_MS", nullptr);
    useLocalServices(platformLocalServices());
    setWaitStep(usualStep);
  }

  // The event of a connection that the device has not answered yet.
  std::uint32_t unansweredConnection() {
    DeviceInitRecord record = connectionRecord();
    EXPECT_EQ(rapi.deviceConnect(&record), 0);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(record.event), 0), WAIT_TIMEOUT);
    return record.event;
  }

  std::uint64_t waited() const { return clock.now - 5000; }

  // Steps that the limit is no multiple of.
  static constexpr std::uint32_t step = 3000;
  const std::uint32_t usualStep = waitStep();
  InTempDir device;
  RapiDevice rapi{(programFolder() / "rapi.dll").string()};
  std::unique_ptr<LocalServices> services =
      makeWin32LocalServices(ProcessStarters{}, FileCalls{}, WaitCalls{&timedWait, &clockTime});
};

constexpr std::uint32_t tenSeconds = 10000;

// The wait ends at its limit and not a step later, each step no longer
// than the window may go unserved.
TEST_F(Win32ConnectionWait, ADeviceThatNeverAnswersIsGivenUpAtTheLimit) {
  const std::uint32_t event = unansweredConnection();
  EXPECT_FALSE(services->waitForEvent(event, tenSeconds));
  EXPECT_EQ(waited(), tenSeconds);
  for (const DWORD taken : clock.steps) EXPECT_LE(taken, step);
}

// An answer in the limit's last moment is an answer.
TEST_F(Win32ConnectionWait, AnAnswerJustBeforeTheLimitConnects) {
  const std::uint32_t event = unansweredConnection();
  clock.answerAt = 5000 + tenSeconds - 1;
  EXPECT_TRUE(services->waitForEvent(event, tenSeconds));
  EXPECT_EQ(waited(), tenSeconds - 1);
}

// The whole connection, as the button press makes it: the box of a device
// that did not answer.
TEST_F(Win32ConnectionWait, ADeviceThatNeverAnswersGetsItsBox) {
  useLocalServices(*services);
  EXPECT_EXIT(
      {
        useDeviceAccess(rapi);
        connectToDevice();
      },
      ::testing::ExitedWithCode(errorExitStatus), boxOnStderr(boxes::noAnswer));
}

}  // namespace

}  // namespace zm
