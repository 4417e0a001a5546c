// The walk of a device directory's entries: each comes with its path, and no
// stray name a listing may hold is handed over or deleted.
#include "transfer/deviceentries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/CallLog.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/TestSupport.h"
#include "transfer/folders.h"
#include "transfer/removal.h"
#include "transfer/sending.h"

using namespace zm;

namespace {

// What a listing may hold beside the directory's own entries: names that are
// no child of it, one without a terminator in its record, and one whose path
// will not fit.
const std::u16string unterminated(deviceNameCapacity, u'n');
const std::u16string pastThePath(255, u'L');
const std::vector<FaultyDevice::Entry> strayEntries{
    {u".", true},    {u"..", true},       {u"..\\mods.d", true}, {u"x.dat", false},
    {u"a/b", false}, {u"a\\b", false},    {u"", false},          {unterminated, false},
    {u"sub", true},  {pastThePath, false}};

// Each entry handed over, in the listing's order: its name, whether it is a
// directory, and its path ("-" for none).
std::vector<std::string> handedOver(DeviceEntries& entries) {
  std::vector<std::string> handed;
  entries.forEach([&handed](DeviceEntry& entry) {
    handed.push_back(utf8(entry.name).substr(0, 8) + (entry.isDirectory ? " dir " : " file ") +
                     (entry.path == nullptr ? "-" : utf8(entry.path->c_str())));
  });
  return handed;
}

TEST_F(DeviceFiles, ADirectorysEntriesComeWithTheirPathsAndWithoutStrayNames) {
  device.chooseListing("\\lib\\*", strayEntries);
  DeviceEntries entries;
  ASSERT_EQ(entries.list(u"\\lib\\"), DeviceEntries::Listed::listed);
  EXPECT_EQ(handedOver(entries),
            (std::vector<std::string>{"x.dat file \\lib\\x.dat", "sub dir \\lib\\sub",
                                      "LLLLLLLL file -"}));
  EXPECT_EQ(utf8(entries.directory().c_str()), "\\lib\\");
}

// A directory whose pattern will not fit is never asked for; one the device
// cannot list hands over nothing.
TEST_F(DeviceFiles, ADirectoryNotListedHandsOverNoEntry) {
  const std::u16string tooLong = u"\\" + std::u16string(WidePath::capacity - 2, u'd') + u"\\";
  DeviceEntries past;
  EXPECT_EQ(past.list(tooLong.c_str()), DeviceEntries::Listed::patternTooLong);
  EXPECT_TRUE(device.log().empty());
  writeFile("dev/lib/x.dat", "x");
  device.failCall(DeviceOp::findAllFiles, 1);
  DeviceEntries refused;
  EXPECT_EQ(refused.list(u"\\lib\\"), DeviceEntries::Listed::failed);
  EXPECT_TRUE(handedOver(refused).empty());
}

// The two deletions that go through a directory's entries delete no name a
// sound device never lists: ".." would reach the folder above.
struct DeletionCase {
  const char* name;
  std::function<void()> deletion;
};

void PrintTo(const DeletionCase& c, std::ostream* out) { *out << c.name; }

class StrayEntries : public DeviceFiles, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(StrayEntries, AreNeverDeleted) {
  writeFile("dev/lib/modules/x/x.dat", "x");
  writeFile("dev/lib/modules/x.dat", "above");
  writeFile("dev/lib/mods.d/a.conf", "[a]\n");
  device.chooseListing("\\lib\\modules\\x\\*", strayEntries);
  GetParam().deletion();
  const std::vector<std::string> deleted = callsOf(device.log(), {"delete"});
  // A folder is passed as a file is: the device deletes no folder so.
  EXPECT_EQ(deleted, (std::vector<std::string>{"delete \\lib\\modules\\x\\x.dat",
                                               "delete \\lib\\modules\\x\\sub"}));
  EXPECT_EQ(readFile("dev/lib/modules/x.dat"), "above");
  EXPECT_EQ(readFile("dev/lib/mods.d/a.conf"), "[a]\n");
}

INSTANTIATE_TEST_SUITE_P(
    DeviceEntries, StrayEntries,
    ::testing::Values(
        DeletionCase{"Clearing", [] { clearDeviceDirectory(u"\\lib\\modules\\x\\"); }},
        DeletionCase{"StaleFiles", [] { deleteOtherFiles(u"\\lib\\modules\\x\\", {}); }}));

}  // namespace
