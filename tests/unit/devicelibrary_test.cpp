// The walk that finds the device's libraries and copies their configuration
// files down, what it keeps of where each came from, and its failures.
#include "transfer/devicelibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CallLog.h"
#include "tests/support/ConnectedFolder.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// The library is known by its mods.d folder, and the walk returns the folder that holds it as a
// device path with a trailing backslash. Everything directly in mods.d comes down, notes.txt as
// well as x.conf, while the data below modules stays on the device.
TEST_F(DeviceFiles, TheWalkCopiesEveryFileOfTheLibrary) {
  writeFile("dev/Storage/A/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/Storage/A/mods.d/notes.txt", "notes");
  writeFile("dev/Storage/A/modules/x/x.dat", "data");
  writeFile("dev/Other/readme.txt", "r");
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\Storage\\A\\");
  EXPECT_EQ(treeOf("mods.d"), (std::vector<std::string>{"notes.txt", "x.conf"}));
  EXPECT_EQ(readFile("mods.d/x.conf"), "DataPath=./modules/x/\n");
}

TEST_F(DeviceFiles, TheConfigurationDirectoryMatchesInAnyCase) {
  writeFile("dev/A/MODS.D/y.conf", "y");
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\A\\");
  EXPECT_EQ(readFile("mods.d/y.conf"), "y");
}

// The whole name must match: mods.data only begins like it and my-mods.d only ends like it, so
// neither makes its folder a library. The copy is also flat: z.conf lies one level further down,
// in old, and must not appear locally.
TEST_F(DeviceFiles, OnlyADirectoryNamedModsDHoldsTheLibrary) {
  writeFile("dev/A/mods.d/x.conf", "x");
  writeFile("dev/A/mods.d/old/z.conf", "z");
  writeFile("dev/A/mods.data/w.conf", "w");
  writeFile("dev/B/my-mods.d/v.conf", "v");
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\A\\");
  EXPECT_EQ(treeOf("mods.d"), std::vector<std::string>{"x.conf"});
}

// The later copy is the shorter: none of the earlier one's bytes may stay.
TEST_F(DeviceFiles, ALaterLibraryWinsAndItsFilesReplaceEarlierOnes) {
  writeFile("dev/A/mods.d/same.conf", "from A, which is the longer of the two");
  writeFile("dev/A/mods.d/a.conf", "a");
  writeFile("dev/B/mods.d/same.conf", "from B");
  // The listing is set by hand because the result depends on the order of the walk. With A before
  // B, B is the later library, so its root is returned and its same.conf is the copy that stays.
  // a.conf, which B lacks, remains from A.
  device.chooseListing("\\*", {{u"A", true}, {u"B", true}});
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\B\\");
  EXPECT_EQ(readFile("mods.d/same.conf"), "from B");
  EXPECT_EQ(readFile("mods.d/a.conf"), "a");
}

// A configuration folder with no ".conf" file in it is a library without
// modules, whatever else it holds and wherever the walk meets it.
struct NoModulesCase {
  const char* name;
  // What the device lists at its top, in this order. A folder left out is never reached even
  // though it exists on disk, which is how "Alone" hides Memory.
  std::vector<FaultyDevice::Entry> topOrder;
  const char* root;
  // The expected origins in the order they were recorded, each written as "name from library".
  std::vector<std::string> origins;
};

// The case by its name, in the test's name too.
void PrintTo(const NoModulesCase& c, std::ostream* out) { *out << c.name; }

class LibraryWithoutModules : public ::testing::TestWithParam<NoModulesCase> {};

TEST_P(LibraryWithoutModules, HoldsNoModuleAndYieldsToALibraryThatDoes) {
  InTempDir here;
  // This fixture starts from a bare temporary folder, and the copying needs a local mods.d to
  // write into; it fails without one, as the row "NoLocalModsD" below shows.
  fs::create_directory("mods.d");
  writeFile("dev/Card/mods.d/readme.txt", "read me");
  // Neither this name nor the next counts as a module, since ".conf" has to be the end of the
  // name. ledger.CONF does count, so the ending is matched in any letter case.
  writeFile("dev/Card/mods.d/atlas.conf.old", "old");
  writeFile("dev/Card/mods.d/.conf.txt", "no");
  fs::create_directories("dev/Card/mods.d/old");
  writeFile("dev/Memory/mods.d/ledger.CONF", "DataPath=./modules/ledger/\n");
  FaultyLocalServices local;
  FaultyDevice device;
  const ConnectedFolder connection(device, "dev");
  ASSERT_EQ(connection.failure(), "");
  device.chooseListing("\\*", GetParam().topOrder);
  DeviceLibraries libraries;
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), GetParam().root);
  std::vector<std::string> origins;
  for (const ConfOrigin& origin : libraries.origins)
    origins.push_back(utf8(origin.name.c_str()) + " from " + utf8(origin.library.c_str()));
  EXPECT_EQ(origins, GetParam().origins);
}

// Memory's root is expected in both mixed orders. "AfterOneWithModules" is the telling one: Card
// is walked last, yet it must not take the root from Memory, so the rule that the later library
// wins holds only between libraries with modules.
INSTANTIATE_TEST_SUITE_P(
    Walks, LibraryWithoutModules,
    ::testing::Values(NoModulesCase{"Alone", {{u"Card", true}}, "\\Card\\", {}},
                      NoModulesCase{"AfterOneWithModules",
                                    {{u"Memory", true}, {u"Card", true}},
                                    "\\Memory\\",
                                    {"ledger.CONF from \\Memory\\"}},
                      NoModulesCase{"BeforeOneWithModules",
                                    {{u"Card", true}, {u"Memory", true}},
                                    "\\Memory\\",
                                    {"ledger.CONF from \\Memory\\"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty root is the answer for "no library", not a failure: the walk returns normally, first
// over a device with no files written to it and then over folders of which none is mods.d.
TEST_F(DeviceFiles, AWalkWithoutALibraryFindsNothing) {
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "");
  writeFile("dev/A/B/C/file.txt", "f");
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "");
  EXPECT_TRUE(treeOf("mods.d").empty());
}

TEST_F(DeviceFiles, TheWalkListsEachDirectoryOnceAndFreesEveryListing) {
  writeFile("dev/A/mods.d/x.conf", "x");
  writeFile("dev/A/modules/x/x.dat", "d");
  locateDeviceLibrary(libraries, u"\\");
  // Sorted because the order in which sibling folders are walked is not what is tested here. The
  // five listings are the top, A, mods.d, modules and x, and the count of frees below must match
  // them one for one.
  std::vector<std::string> lists = callsOf(device.log(), {"list"});
  std::sort(lists.begin(), lists.end());
  EXPECT_EQ(lists, (std::vector<std::string>{"list \\*", "list \\A\\*", "list \\A\\mods.d\\*",
                                             "list \\A\\modules\\*", "list \\A\\modules\\x\\*"}));
  EXPECT_EQ(callsOf(device.log(), {"free"}).size(), 5u);
}

// Following "." or ".." would walk the same folders again or leave the tree, and a name with a
// slash or backslash in it would reach a folder that is not a direct child. Only the plain "A" may
// be followed.
TEST_F(DeviceFiles, EntriesThatNameNoChildAreNotWalked) {
  writeFile("dev/A/mods.d/x.conf", "x");
  device.chooseListing("\\*", {{u".", true},
                               {u"..", true},
                               {u"A\\B", true},
                               {u"A/B", true},
                               {u"A/mods.d", true},
                               {u"A", true}});
  // A device that lists such names would list their paths too.
  for (const char* path : {"\\A\\B\\*", "\\A/B\\*", "\\A/mods.d\\*"})
    device.chooseListing(path, {{u"x.conf", false}});
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\A\\");
  std::vector<std::string> lists = callsOf(device.log(), {"list"});
  std::sort(lists.begin(), lists.end());
  // The listings prepared for the odd paths must never be asked for, so just the top, A and its
  // mods.d appear.
  EXPECT_EQ(lists, (std::vector<std::string>{"list \\*", "list \\A\\*", "list \\A\\mods.d\\*"}));
}

// A name that fills its record leaves no room for the terminator: it is no
// name, and the walk takes nothing from past the record.
TEST_F(DeviceFiles, ANameWithoutATerminatorInItsRecordIsPassedOver) {
  writeFile("dev/A/mods.d/x.conf", "x");
  // The first two names are exactly as long as the record, one as a file and one as a directory,
  // so both kinds are covered. x.conf comes after them to show that the walk passes over them and
  // goes on.
  device.chooseListing("\\A\\mods.d\\*", {{std::u16string(deviceNameCapacity, u'n'), false},
                                          {std::u16string(deviceNameCapacity, u'd'), true},
                                          {u"x.conf", false}});
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\A\\");
  EXPECT_EQ(treeOf("mods.d"), std::vector<std::string>{"x.conf"});
  EXPECT_EQ(callsOtherThan(device.log(), {"list", "free"}),
            std::vector<std::string>{"open \\A\\mods.d\\x.conf"});
}

TEST_F(DeviceFiles, ConfigurationFilesComeDownWhole) {
  const std::string big(25000, 'c');
  writeFile("dev/mods.d/big.conf", big);
  writeFile("dev/mods.d/empty.conf", "");
  locateDeviceLibrary(libraries, u"\\");
  // A mods.d at the very top makes the device's top the library, so the root is a single
  // backslash.
  EXPECT_EQ(root(), "\\");
  EXPECT_EQ(readFile("mods.d/big.conf"), big);
  EXPECT_EQ(readFile("mods.d/empty.conf"), "");
}

TEST_P(FailureRow, ShowsItsBoxAndEndsTheRun) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/lib/modules/x/a.dat", std::string(15000, 'a'));
  writeFile("modules/x/a.dat", std::string(15000, 'n'));
  // The rows that fetch do no walk first, so the root a walk would have found is set here.
  libraries.root.assign(u"\\lib\\");
  GetParam().arrange(device, local);
  // The action runs in a child process, because a failure ends the process. The faults arranged
  // above are carried into it, and what it does to files on disk remains visible to the check
  // afterwards.
  EXPECT_EXIT(GetParam().act(libraries), ExitedWithCode(errorExitStatus),
              boxOnStderr(GetParam().box));
  EXPECT_TRUE(fs::exists("dev/lib/mods.d/x.conf"));
}

const auto nothing = [](FaultyDevice&, FaultyLocalServices&) {};
const auto walk = [](DeviceLibraries& l) { locateDeviceLibrary(l, u"\\"); };
const auto fetch = [](DeviceLibraries& l) { fetchConfFromDevice(u"x.conf", l.root.c_str()); };

// The box depends on the step that fails. Not being able to create or close the local file gives
// cannotWritePc, but a failed or short local write in the middle of the copy shares
// cannotReadDevice with a failed device read. A device that claims more bytes than were asked for
// is treated as a failed read too.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureRow,
    ::testing::Values(
        Failure{"ListingFailsDeepInTheTree",
                [](FaultyDevice& d, FaultyLocalServices&) {
                  // This folder holds only data, but the walk lists it all the same, so a failure
                  // there ends the run instead of being skipped.
                  d.failPath(DeviceOp::findAllFiles, "modules\\x");
                },
                walk, boxes::cannotListDevice},
        Failure{"DeviceFileWontOpen",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::openFile, 1); },
                fetch, boxes::cannotOpenOnDevice},
        Failure{"ConfigurationMissingOnDevice", nothing,
                [](DeviceLibraries& l) { fetchConfFromDevice(u"gone.conf", l.root.c_str()); },
                boxes::cannotOpenOnDevice},
        Failure{"NoLocalModsD", [](FaultyDevice&, FaultyLocalServices&) { fs::remove("mods.d"); },
                fetch, boxes::cannotWritePc},
        Failure{"DeviceReadFails",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::readFile, 1); },
                fetch, boxes::cannotReadDevice},
        Failure{"DeviceReadsMoreThanAsked",
                [](FaultyDevice& d, FaultyLocalServices&) { d.overstateReads(); }, fetch,
                boxes::cannotReadDevice},
        Failure{"LocalWriteFails",
                [](FaultyDevice&, FaultyLocalServices& l) { l.failCall(LocalOp::writeFile, 1); },
                fetch, boxes::cannotReadDevice},
        Failure{"LocalWriteIsShort",
                [](FaultyDevice&, FaultyLocalServices& l) { l.shortenWrites(1); }, fetch,
                boxes::cannotReadDevice},
        Failure{"LocalCloseFails",
                [](FaultyDevice&, FaultyLocalServices& l) {
                  // The bytes of x.conf are written under this name in mods.d, so this is the
                  // close that has to fail, not one of x.conf itself.
                  l.failPath(LocalOp::closeFile, "mods.d\\ZMInstallMGR.new");
                },
                fetch, boxes::cannotWritePc}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

using Libraries = std::vector<std::u16string>;

// The walk adds origins between looks, and a walk made again starts over.
TEST(DeviceLibraries, HoldingSeesEveryOriginTheWalkGave) {
  DeviceLibraries libraries;
  libraries.root.assign(u"\\card\\");
  libraries.origins.push_back({u"a.conf", u"\\mem\\", {}, {}});
  // Asking already here matters: an answer or index kept from this first look must not hide the
  // origins added below.
  EXPECT_EQ(libraries.holding(u"A.CONF"), Libraries{u"\\mem\\"});
  libraries.origins.push_back({u"B.conf", u"\\card\\", {}, {}});
  libraries.origins.push_back({u"A.Conf", u"\\card\\", {}, {}});
  libraries.origins.push_back({u"a.conf", u"\\mem\\", {}, {}});
  // Three origins match in some letter case, from mem, card and mem again. Each library is given
  // once, in the order it was first met.
  EXPECT_EQ(libraries.holding(u"a.conf"), (Libraries{u"\\mem\\", u"\\card\\"}));
  EXPECT_EQ(libraries.holding(u"b.CONF"), Libraries{u"\\card\\"});
  // A name without an origin belongs to the library at root, which is where a new module goes.
  EXPECT_EQ(libraries.holding(u"new.conf"), Libraries{u"\\card\\"});
  // The list shrinks from four origins to one, as when a walk starts over. a.conf must then be
  // forgotten and fall back to root, and c.conf must be found.
  libraries.origins.clear();
  libraries.origins.push_back({u"c.conf", u"\\mem\\", {}, {}});
  EXPECT_EQ(libraries.holding(u"a.conf"), Libraries{u"\\card\\"});
  EXPECT_EQ(libraries.holding(u"C.conf"), Libraries{u"\\mem\\"});
}

}  // namespace
