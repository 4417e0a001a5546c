// The test programs' main: the death tests read each error box on stderr.
#include <gtest/gtest.h>

#include "tests/support/ErrorBoxOnStderr.h"

int main(int argc, char** argv) {
  zm::ErrorBoxOnStderr box;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
