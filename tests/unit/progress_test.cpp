// How often the window shows the run's position, and the texts it shows.
#include "transfer/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ZMInstallMGR.h"

using namespace zm;

namespace {

struct Report {
  Phase phase;
  std::uint64_t at;
  bool shown;
};

// Each sequence of reports starts on a fresh throttle.
TEST(UpdateThrottle, ShowsANewPhaseAtOnceAndTheSameOneTenTimesASecond) {
  const std::vector<std::vector<Report>> cases{
      // The first report is shown, whenever it comes.
      {{Phase::readingDevice, 0, true}},
      {{Phase::sending, 5000, true}},
      // Within the interval nothing more of the same phase; at its end, again.
      {{Phase::sending, 1000, true},
       {Phase::sending, 1001, false},
       {Phase::sending, 1099, false},
       {Phase::sending, 1100, true},
       {Phase::sending, 1150, false},
       {Phase::sending, 1200, true}},
      // A report not shown does not count as shown: the interval runs from the last shown.
      {{Phase::removing, 0, true}, {Phase::removing, 60, false}, {Phase::removing, 100, true}},
      // A new phase at once, however soon.
      {{Phase::sending, 0, true}, {Phase::removing, 1, true}, {Phase::cleaningUp, 2, true}},
      {{Phase::sending, 0, true}, {Phase::removing, 1, true}, {Phase::removing, 50, false}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    UpdateThrottle throttle;
    for (const Report& report : cases[c])
      EXPECT_EQ(throttle.due(report.phase, report.at), report.shown)
          << "case " << c << ", report at " << report.at;
  }
}

RunPosition sending(std::size_t module, std::size_t modules, const char* name,
                    std::uint64_t bytes) {
  RunPosition position;
  position.phase = Phase::sending;
  position.module = module;
  position.modules = modules;
  position.name = name;
  position.bytesSent = bytes;
  return position;
}

TEST(ProgressText, TheSendingNamesItsModuleAndHowMuchHasGone) {
  const struct {
    std::uint64_t bytes;
    const char* amount;
  } amounts[]{
      {0, "0 bytes"},      {1, "1 byte"},         {1023, "1023 bytes"},
      {1024, "1 KB"},      {1048575, "1023 KB"},  {1048576, "1.0 MB"},
      {1572864, "1.5 MB"}, {20971520, "20.0 MB"}, {22020095, "20.9 MB"},
  };
  for (const auto& amount : amounts)
    EXPECT_EQ(progressText(sending(3, 12, "atlas", amount.bytes)),
              std::string("Sending module 3 of 12:\natlas\n") + amount.amount + " sent");
}

}  // namespace
