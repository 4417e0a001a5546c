// The folders in use on the device: whether two folders overlap, by their
// names in any case and spelling, and the index that tells it among many.
#include "transfer/folders.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/TestSupport.h"

using namespace zm;

namespace {

// Device folders as modules' DataPath values give them: separators of either
// kind, doubled ones, any letter case.
struct OverlapCase {
  const char* name;
  const char16_t* a;
  const char16_t* b;
  bool overlap;
};

// The case by its name, in the test's name too.
void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.name; }

class FoldersOverlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(FoldersOverlap, ComparesNamesNotSpellings) {
  EXPECT_EQ(foldersOverlap(GetParam().a, GetParam().b), GetParam().overlap);
  EXPECT_EQ(foldersOverlap(GetParam().b, GetParam().a), GetParam().overlap);
}

// The folders in use tell the same among others that overlap neither.
TEST_P(FoldersOverlap, InUseFoldersTellTheSame) {
  const std::u16string others[] = {u"\\elsewhere\\", u"\\lib\\modules\\z\\", u"\\lib\\other\\"};
  for (const auto& [inUse, asked] :
       {std::pair(GetParam().a, GetParam().b), std::pair(GetParam().b, GetParam().a)}) {
    DeviceFolders folders{others[0], inUse, others[1]};
    folders.push_back(others[2]);
    EXPECT_EQ(folders.overlaps(asked), GetParam().overlap) << utf8(asked);
  }
}

TEST(DeviceFolders, TheTopOverlapsEveryFolderAndNoneOverlapsWhatIsNotInUse) {
  EXPECT_FALSE(DeviceFolders().overlaps(u"\\"));
  EXPECT_TRUE(DeviceFolders{u"\\"}.overlaps(u"\\lib\\x\\"));
  EXPECT_TRUE(DeviceFolders{u"\\lib\\x\\"}.overlaps(u"\\"));
  const DeviceFolders two{u"\\lib\\x\\", u"\\lib\\y\\"};
  EXPECT_FALSE(two.overlaps(u"\\lib\\z\\"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FoldersOverlap,
    ::testing::Values(
        OverlapCase{"Same", u"\\lib\\modules\\x\\", u"\\lib\\modules\\x\\", true},
        OverlapCase{"DoubledSeparator", u"\\lib\\modules\\\\x\\", u"\\lib\\modules\\x\\", true},
        OverlapCase{"DoubledAtTheEnd", u"\\lib\\modules\\x\\\\", u"\\lib\\modules\\x\\", true},
        OverlapCase{"Slashes", u"\\lib\\modules/x/", u"\\lib\\modules\\x\\", true},
        OverlapCase{"OtherLetters", u"\\LIB\\Modules\\X\\", u"\\lib\\modules\\x\\", true},
        OverlapCase{"OtherLettersOutsideAscii", u"\\lib\\\u00e4\u0436\\", u"\\lib\\\u00c4\u0416\\",
                    true},
        OverlapCase{"Around", u"\\lib\\modules\\", u"\\lib\\modules\\x\\", true},
        OverlapCase{"LibraryRootAroundAll", u"\\lib\\", u"\\lib\\modules\\x\\", true},
        OverlapCase{"OnlyAPrefixShared", u"\\lib\\modules\\x\\", u"\\lib\\modules\\xy\\", false},
        OverlapCase{"PrefixAcrossASeparator", u"\\lib\\modulesx\\", u"\\lib\\modules\\x\\", false},
        OverlapCase{"Siblings", u"\\lib\\a\\", u"\\lib\\b\\", false},
        OverlapCase{"OtherLibrary", u"\\card\\modules\\x\\", u"\\lib\\modules\\x\\", false}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

}  // namespace
