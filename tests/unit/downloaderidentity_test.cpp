// The marker's text that names a download program: read back whole, and
// nothing else taken for it.
#include "transfer/downloaderidentity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zm;

namespace {

constexpr std::uint64_t largest = 18446744073709551615u;

TEST(DownloaderIdentity, ReadsBackWhatItWrites) {
  for (const ProcessIdentity identity :
       {ProcessIdentity{1, 0}, ProcessIdentity{4242, 133734537620000000u},
        ProcessIdentity{largest, largest}}) {
    const std::string text = identityText(identity);
    EXPECT_LE(text.size(), identityCapacity);
    ProcessIdentity read{7, 7};
    ASSERT_TRUE(readIdentity(text.data(), text.size(), read)) << text;
    EXPECT_EQ(read.id, identity.id) << text;
    EXPECT_EQ(read.started, identity.started) << text;
  }
}

// Each text is no identity: what was read before stays.
TEST(DownloaderIdentity, RefusesAllButOneWholeLine) {
  for (const std::string& text : std::vector<std::string>{"",
                                                          "\n",
                                                          "12\n",
                                                          "12 \n",
                                                          " 12 34\n",
                                                          "12  34\n",
                                                          "12 34",
                                                          "12 34\n\n",
                                                          "12 34\nx",
                                                          "12 34 \n",
                                                          "12\t34\n",
                                                          "+12 34\n",
                                                          "12 -34\n",
                                                          "1a 34\n",
                                                          "12 3b\n",
                                                          "12 34\r\n",
                                                          "18446744073709551616 34\n",
                                                          "12 18446744073709551616\n",
                                                          "12 99999999999999999999\n",
                                                          std::string("12\0 34\n", 7),
                                                          std::string("12 34\0\n", 7)}) {
    ProcessIdentity read{7, 8};
    EXPECT_FALSE(readIdentity(text.data(), text.size(), read)) << text;
    EXPECT_EQ(read.id, 7u) << text;
    EXPECT_EQ(read.started, 8u) << text;
  }
}

// The text ends where it is told to: a line that goes on beyond is cut.
TEST(DownloaderIdentity, ReadsNoFurtherThanItsLength) {
  const std::string text = "12 34\n56";
  ProcessIdentity read{};
  EXPECT_TRUE(readIdentity(text.data(), 6, read));
  EXPECT_EQ(read.started, 34u);
  EXPECT_FALSE(readIdentity(text.data(), 5, read));
  EXPECT_FALSE(readIdentity(text.data(), 3, read));
}

}  // namespace
