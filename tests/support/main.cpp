// The test programs' main: the death tests read each error box on stderr.
#include <gtest/gtest.h>

#include "tests/support/ErrorBoxOnStderr.h"
#include "tests/support/TestSupport.h"

int main(int argc, char** argv) {
  zm::ErrorBoxOnStderr box;
  ::testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(internal_run_death_test).empty()) zm::InTempDir::workInParentsDirectory();
  return RUN_ALL_TESTS();
}
