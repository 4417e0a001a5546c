// A failure before any error box is installed: its own program, whose main
// installs none, as the tool's own start has none until it installs one.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"
#include "transfer/errors.h"

namespace zm {
namespace {

TEST(NoBoxInstalled, TheBoxGoesToStandardErrorAndTheStatusIsTheBoxes) {
  // A name holding "%" shows as it stands: it is no format.
  const char* const what = "the module 100%s%n%d%% ready";
  const std::string shown = std::string(boxes::unexpectedFailure.caption) + "\n" +
                            boxes::unexpectedFailure.message + what + "\n\nStart the tool again";
  EXPECT_EXIT(reportUnexpectedFailure(what), ::testing::ExitedWithCode(errorExitStatus), shown);
}

}  // namespace
}  // namespace zm
