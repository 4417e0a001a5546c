// The device's files: the walk that finds its libraries and copies them down,
// the upload of a module's files and the removal of a module's.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/LocalServices.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"
#include "transfer/datadirectory.h"
#include "transfer/deviceentries.h"
#include "transfer/devicelibrary.h"
#include "transfer/folders.h"
#include "transfer/removal.h"
#include "transfer/sending.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// A working directory with a local mods.d and a connected folder device in "dev".
class DeviceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories("dev");
    fs::create_directory("mods.d");
    setenv("ZMINSTALL_DEVICE", "dev", 1);
    DeviceInitRecord record = connectionRecord();
    ASSERT_GE(connectAsACard(device, record), 0);
    ASSERT_EQ(record.result, 0);
  }
  void TearDown() override { unsetenv("ZMINSTALL_DEVICE"); }

  std::string root() const { return utf8(libraries.root.c_str()); }
  // Puts the module `name` of the library at root `library`, whose folder is
  // `folder`, into the catalogue as the walk copies it down; then takes the
  // local copy away again, as the download program does when it removes it.
  void copiedDown(const std::string& name, const std::u16string& library,
                  const std::string& folder) {
    libraries.root.assign(library.c_str());
    writeFile("mods.d/" + name, readFile(folder + "mods.d/" + name));
    libraries.origins.push_back({u16(name), library, readDataPathEntry(u16(name).c_str()), {}});
    fs::remove("mods.d/" + name);
  }
  DeviceLibraries libraries;
  InTempDir here;
  FaultyLocalServices local;
  FaultyDevice device;
};

TEST_F(DeviceFiles, TheWalkCopiesEveryFileOfTheLibrary) {
  writeFile("dev/Storage/A/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/Storage/A/mods.d/notes.txt", "notes");
  writeFile("dev/Storage/A/modules/x/x.dat", "data");
  writeFile("dev/Other/readme.txt", "r");
  // The walk returns the folder that holds mods.d, with a closing backslash, not mods.d itself.
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\Storage\\A\\");
  // Files of mods.d come down whatever their ending, so notes.txt is here too; x.dat and
  // readme.txt lie outside mods.d and stay on the device.
  EXPECT_EQ(treeOf("mods.d"), (std::vector<std::string>{"notes.txt", "x.conf"}));
  EXPECT_EQ(readFile("mods.d/x.conf"), "DataPath=./modules/x/\n");
}

TEST_F(DeviceFiles, TheConfigurationDirectoryMatchesInAnyCase) {
  writeFile("dev/A/MODS.D/y.conf", "y");
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\A\\");
  // The local folder keeps its own spelling, mods.d, whatever the device calls its folder.
  EXPECT_EQ(readFile("mods.d/y.conf"), "y");
}

// The name has to match as a whole: mods.data only begins like it and my-mods.d only ends like it.
// A folder inside mods.d is not copied either, so z.conf stays away.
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
  // The order of the top listing is fixed because the result depends on it: with B before A, the
  // root and same.conf would come from A.
  device.chooseListing("\\*", {{u"A", true}, {u"B", true}});
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\B\\");
  EXPECT_EQ(readFile("mods.d/same.conf"), "from B");
  EXPECT_EQ(readFile("mods.d/a.conf"), "a");
}

// A configuration folder with no ".conf" file in it is a library without
// modules, whatever else it holds and wherever the walk meets it.
struct NoModulesCase {
  const char* name;
  // What the top listing reports, in this order. Both Card and Memory exist on disk in every row,
  // so a row hides one by leaving it out.
  std::vector<FaultyDevice::Entry> topOrder;
  const char* root;
  // Each expected origin is written as the file name, the word from and the library's root, in the
  // order the walk recorded them.
  std::vector<std::string> origins;
};

// The case by its name, in the test's name too.
void PrintTo(const NoModulesCase& c, std::ostream* out) { *out << c.name; }

// This suite does not build on DeviceFiles, so its test makes the folders, the services and the
// connection itself.
class LibraryWithoutModules : public ::testing::TestWithParam<NoModulesCase> {};

TEST_P(LibraryWithoutModules, HoldsNoModuleAndYieldsToALibraryThatDoes) {
  InTempDir here;
  fs::create_directory("mods.d");
  writeFile("dev/Card/mods.d/readme.txt", "read me");
  // Here .conf stands inside the name and not at its end, as in .conf.txt below, so neither file
  // counts as a module.
  writeFile("dev/Card/mods.d/atlas.conf.old", "old");
  writeFile("dev/Card/mods.d/.conf.txt", "no");
  fs::create_directories("dev/Card/mods.d/old");
  // The ending counts in any case, so this one file makes Memory a library with a module.
  writeFile("dev/Memory/mods.d/ledger.CONF", "DataPath=./modules/ledger/\n");
  setenv("ZMINSTALL_DEVICE", "dev", 1);
  FaultyLocalServices local;
  FaultyDevice device;
  DeviceInitRecord record = connectionRecord();
  ASSERT_GE(device.deviceConnect(&record), 0);
  device.chooseListing("\\*", GetParam().topOrder);
  DeviceLibraries libraries;
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), GetParam().root);
  std::vector<std::string> origins;
  for (const ConfOrigin& origin : libraries.origins)
    origins.push_back(utf8(origin.name.c_str()) + " from " + utf8(origin.library.c_str()));
  EXPECT_EQ(origins, GetParam().origins);
  unsetenv("ZMINSTALL_DEVICE");
}

// A later library normally takes over the root, but Card after Memory does not, since it has no
// module. In the other order Memory replaces Card. Alone, Card is still returned as the root, with
// no origins.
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

// The first walk meets an empty device, the second one folders without a mods.d among them. Both
// return an empty root and copy nothing.
TEST_F(DeviceFiles, AWalkWithoutALibraryFindsNothing) {
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "");
  writeFile("dev/A/B/C/file.txt", "f");
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "");
  EXPECT_TRUE(treeOf("mods.d").empty());
}

// The walk goes on after it has found mods.d, so modules and modules\x are listed as well: five
// directories, five listings and five frees.
TEST_F(DeviceFiles, TheWalkListsEachDirectoryOnceAndFreesEveryListing) {
  writeFile("dev/A/mods.d/x.conf", "x");
  writeFile("dev/A/modules/x/x.dat", "d");
  locateDeviceLibrary(libraries, u"\\");
  std::vector<std::string> lists;
  int frees = 0;
  for (const std::string& call : device.log()) {
    if (call.rfind("list ", 0) == 0) lists.push_back(call);
    if (call == "free") ++frees;
  }
  // The order in which siblings are walked does not matter here, so the listings are sorted before
  // they are compared.
  std::sort(lists.begin(), lists.end());
  EXPECT_EQ(lists, (std::vector<std::string>{"list \\*", "list \\A\\*", "list \\A\\mods.d\\*",
                                             "list \\A\\modules\\*", "list \\A\\modules\\x\\*"}));
  EXPECT_EQ(frees, 5);
}

TEST_F(DeviceFiles, EntriesThatNameNoChildAreNotWalked) {
  writeFile("dev/A/mods.d/x.conf", "x");
  // The dot names stand for the folder itself and its parent, and the three names with a slash or
  // backslash would lead more than one level down if joined to the path. Only the last entry names
  // a child.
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
  std::vector<std::string> lists;
  for (const std::string& call : device.log())
    if (call.rfind("list ", 0) == 0) lists.push_back(call);
  std::sort(lists.begin(), lists.end());
  // Three listings are left: the top, A and its mods.d. A name let through by mistake would show
  // up as a further path.
  EXPECT_EQ(lists, (std::vector<std::string>{"list \\*", "list \\A\\*", "list \\A\\mods.d\\*"}));
}

// A name that fills its record leaves no room for the terminator: it is no
// name, and the walk takes nothing from past the record.
TEST_F(DeviceFiles, ANameWithoutATerminatorInItsRecordIsPassedOver) {
  writeFile("dev/A/mods.d/x.conf", "x");
  // Names of deviceNameCapacity characters take up the whole record, one for a file and one for a
  // directory. The ordinary x.conf comes after them, so passing them over must not end the
  // listing.
  device.chooseListing("\\A\\mods.d\\*", {{std::u16string(deviceNameCapacity, u'n'), false},
                                          {std::u16string(deviceNameCapacity, u'd'), true},
                                          {u"x.conf", false}});
  EXPECT_EQ(utf8(locateDeviceLibrary(libraries, u"\\")), "\\A\\");
  EXPECT_EQ(treeOf("mods.d"), std::vector<std::string>{"x.conf"});
  std::vector<std::string> fetched;
  // With the listings and frees left out, an attempt to fetch the overlong name would remain as a
  // second open.
  for (const std::string& call : device.log())
    if (call.rfind("list ", 0) != 0 && call != "free") fetched.push_back(call);
  EXPECT_EQ(fetched, std::vector<std::string>{"open \\A\\mods.d\\x.conf"});
}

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
  std::vector<std::string> deleted;
  for (const std::string& call : device.log())
    if (call.rfind("delete ", 0) == 0) deleted.push_back(call);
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

TEST_F(DeviceFiles, ConfigurationFilesComeDownWhole) {
  const std::string big(25000, 'c');
  writeFile("dev/mods.d/big.conf", big);
  writeFile("dev/mods.d/empty.conf", "");
  locateDeviceLibrary(libraries, u"\\");
  // A mods.d directly at the top of the device gives a root of a single backslash. The walk's
  // return value is not used here, so this also shows that it sets the root in libraries.
  EXPECT_EQ(root(), "\\");
  EXPECT_EQ(readFile("mods.d/big.conf"), big);
  EXPECT_EQ(readFile("mods.d/empty.conf"), "");
}

TEST_F(DeviceFiles, AFileGoesUpInPiecesAndReplacesTheDeviceFile) {
  std::string content(25000, 0);
  // The bytes repeat every 256 positions, and 10000 is not a multiple of 256. Offset 10000
  // therefore holds 112 where offset 0 holds 0, so a piece sent twice or out of place changes the
  // content.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  writeFile("modules/x/x.dat", content);
  // The old file is longer than the new one, so a tail left over from it would show in the
  // comparison.
  writeFile("dev/modules/x/x.dat", std::string(40000, 'o'));
  sendFileToDevice(u"modules\\x\\x.dat", u"\\modules\\x\\x.dat");
  // 25000 bytes go up as two full pieces of 10000 and a rest of 5000; the write of no bytes then
  // closes the upload.
  EXPECT_EQ(device.writeSizes(), (std::vector<std::uint32_t>{10000, 10000, 5000, 0}));
  EXPECT_EQ(readFile("dev/modules/x/x.dat"), content);
}

TEST_F(DeviceFiles, AnEmptyFileGoesUpAsOneEmptyWrite) {
  writeFile("empty.dat", "");
  sendFileToDevice(u"empty.dat", u"\\empty.dat");
  // With no content to send, only the closing write of no bytes is left, and the file still has to
  // appear on the device.
  EXPECT_EQ(device.writeSizes(), std::vector<std::uint32_t>{0});
  EXPECT_TRUE(fs::exists("dev/empty.dat"));
  EXPECT_EQ(fs::file_size("dev/empty.dat"), 0u);
}

// Records, each time the window is served, how many writes the device had had.
class WritesAtEachService : public WindowService {
 public:
  // The object registers its own address as the window service and takes it back when destroyed,
  // so the service never points at an object that is gone. Copying is ruled out because the end of
  // a copy would unregister the original.
  explicit WritesAtEachService(const FaultyDevice& device) : device(device) {
    useWindowService(this);
  }
  ~WritesAtEachService() override { useWindowService(nullptr); }
  WritesAtEachService(const WritesAtEachService&) = delete;
  WritesAtEachService& operator=(const WritesAtEachService&) = delete;

  void serve() override { seen.push_back(device.writeSizes().size()); }

  std::vector<std::size_t> seen;

 private:
  const FaultyDevice& device;
};

TEST_F(DeviceFiles, TheWindowIsServedBeforeEachFileSent) {
  for (const char* name : {"a", "b"}) writeFile(std::string("modules/x/") + name + ".dat", name);
  writeFile("mods.d/x.conf", "[x]\nDataPath=./modules/x/\n");
  const WritesAtEachService window(device);
  sendFileToDevice(u"modules\\x\\a.dat", u"\\a.dat");
  sendFileToDevice(u"modules\\x\\b.dat", u"\\b.dat");
  sendFileToDevice(u"mods.d\\x.conf", u"\\x.conf");
  // Each file goes up as its content and an empty write.
  EXPECT_EQ(window.seen, (std::vector<std::size_t>{0, 2, 4}));
}

TEST_F(DeviceFiles, RemovalDeletesDataThenDirectoryThenConfiguration) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/plain/x/\n");
  writeFile("dev/lib/modules/plain/x/a.dat", "a");
  writeFile("dev/lib/modules/plain/x/b.dat", "b");
  writeFile("dev/lib/modules/plain/keep.dat", "k");
  copiedDown("x.conf", u"\\lib\\", "dev/lib/");
  removeModuleFromDevice(libraries, u"x.conf", {});

  std::vector<std::string> changes;
  for (const std::string& call : device.log())
    if (call.rfind("delete", 0) == 0 || call.rfind("rmdir", 0) == 0) changes.push_back(call);
  // The sort below reaches two elements into the list, so the test must stop here if the count is
  // wrong.
  ASSERT_EQ(changes.size(), 4u);
  // Only the two data files are sorted, as either may go first. The directory and the
  // configuration keep their places, which is the order this test checks.
  std::sort(changes.begin(), changes.begin() + 2);
  EXPECT_EQ(changes,
            (std::vector<std::string>{
                "delete \\lib\\modules\\plain\\x\\a.dat", "delete \\lib\\modules\\plain\\x\\b.dat",
                "rmdir \\lib\\modules\\plain\\x\\", "delete \\lib\\mods.d\\x.conf"}));
  // Only the module's own folder goes; modules\plain stays, along with the file beside the removed
  // folder.
  EXPECT_EQ(treeOf("dev/lib"), (std::vector<std::string>{"mods.d/", "modules/", "modules/plain/",
                                                         "modules/plain/keep.dat"}));
  // Copied down again, the module would be back in the working library.
  EXPECT_FALSE(fs::exists("mods.d/x.conf"));
}

TEST_F(DeviceFiles, RemovalLeavesSubdirectoriesOfTheDataDirectoryAlone) {
  writeFile("dev/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/modules/x/sub/inner.dat", "i");
  writeFile("dev/modules/x/top.dat", "t");
  fs::create_directories("dev/modules/x/empty");
  copiedDown("x.conf", u"\\", "dev/");
  removeModuleFromDevice(libraries, u"x.conf", {});
  // Only top.dat and the configuration are gone. The data folder stays because it still holds
  // subdirectories, and even the empty one among them is not removed.
  EXPECT_EQ(treeOf("dev"),
            (std::vector<std::string>{"mods.d/", "modules/", "modules/x/", "modules/x/empty/",
                                      "modules/x/sub/", "modules/x/sub/inner.dat"}));
}

// A data folder that a module still on the device names, or one inside or
// around it, keeps its files: only the removed configuration goes.
TEST_F(DeviceFiles, RemovalClearsNoDataFolderStillInUse) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/plain/x/\n");
  writeFile("dev/lib/modules/plain/x/x.dat", "x");
  copiedDown("x.conf", u"\\lib\\", "dev/lib/");
  // The three paths are the module's own folder spelled in another case, one around it and one
  // inside it.
  for (const char16_t* inUse :
       {u"\\LIB\\modules\\PLAIN\\x\\", u"\\lib\\modules\\", u"\\lib\\modules\\plain\\x\\y\\"}) {
    // The unrelated folder comes first, so the check must look beyond the first entry of the list.
    removeModuleFromDevice(libraries, u"x.conf", {u"\\lib\\modules\\other\\", inUse});
    EXPECT_EQ(treeOf("dev/lib"),
              (std::vector<std::string>{"mods.d/", "modules/", "modules/plain/", "modules/plain/x/",
                                        "modules/plain/x/x.dat"}))
        << utf8(inUse);
    // The removal took the configuration, so it is put back for the next turn. The data file needs
    // no renewal, as it has to survive each turn.
    writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/plain/x/\n");
  }
}

// DeviceFiles is already a test class, so the parameter comes in through the interface alone;
// TestWithParam would bring in a second test base.
class RemovalGuard : public DeviceFiles, public ::testing::WithParamInterface<std::string> {};

// The folder device refuses paths out of its folder by itself; a real device
// need not. So the device's call log, not what its folder holds, shows that
// nothing but the configuration file is reached.
TEST_P(RemovalGuard, ReachesNothingOutsideTheLibraryButDeletesTheConfiguration) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=" + GetParam() + "\n");
  writeFile("dev/lib/modules/x/a.dat", "a");
  writeFile("dev/lib/top.dat", "t");
  writeFile("dev/other/a.dat", "o");
  copiedDown("x.conf", u"\\lib\\", "dev/lib/");
  removeModuleFromDevice(libraries, u"x.conf", {});
  // copiedDown reads the device's folder as plain local files and leaves nothing in this log. The
  // single entry is thus the removal's: not even a listing of the named folder was asked for.
  EXPECT_EQ(device.log(), (std::vector<std::string>{"delete \\lib\\mods.d\\x.conf"}));
  EXPECT_EQ(treeOf("dev"), (std::vector<std::string>{"lib/", "lib/mods.d/", "lib/modules/",
                                                     "lib/modules/x/", "lib/modules/x/a.dat",
                                                     "lib/top.dat", "other/", "other/a.dat"}));
}

// The values cover the library's root, a way out through two dots at the start or further in, a
// path from the top with either slash, a colon, and the configuration folder in either case.
INSTANTIATE_TEST_SUITE_P(DataPaths, RemovalGuard,
                         ::testing::Values("./", "./../other/", ".//other/", "./\\other\\",
                                           "./modules/../../other/", "./C:/other/",
                                           "./modules/x:stream/", "./mods.d/", "./MODS.D/x/"));

// One row of the failure table: what goes wrong, what is tried, what shows.
struct Failure {
  const char* name;
  std::function<void(FaultyDevice&, FaultyLocalServices&)> arrange;
  std::function<void(DeviceLibraries&)> act;
  Box box;
};

// GoogleTest finds this function through the namespace of Failure and prints the row's name
// instead of the bytes of the object.
void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class FailureRow : public DeviceFiles, public ::testing::WithParamInterface<Failure> {};

TEST_P(FailureRow, ShowsItsBoxAndEndsTheRun) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/lib/modules/x/a.dat", std::string(15000, 'a'));
  writeFile("modules/x/a.dat", std::string(15000, 'n'));
  libraries.root.assign(u"\\lib\\");
  GetParam().arrange(device, local);
  EXPECT_EXIT(GetParam().act(libraries), ExitedWithCode(errorExitStatus),
              boxOnStderr(GetParam().box));
  EXPECT_TRUE(fs::exists("dev/lib/mods.d/x.conf"));
}

// For rows where a missing file is the whole failure and no fault has to be set.
const auto nothing = [](FaultyDevice&, FaultyLocalServices&) {};
const auto walk = [](DeviceLibraries& l) { locateDeviceLibrary(l, u"\\"); };
// The root is the one the test has set, \lib\, so this asks for the x.conf in that library.
const auto fetch = [](DeviceLibraries& l) { fetchConfFromDevice(u"x.conf", l.root.c_str()); };
const auto send = [](DeviceLibraries&) {
  sendFileToDevice(u"modules\\x\\a.dat", u"\\lib\\modules\\x\\a.dat");
};

INSTANTIATE_TEST_SUITE_P(
    Table, FailureRow,
    ::testing::Values(
        Failure{"ListingFailsDeepInTheTree",
                [](FaultyDevice& d, FaultyLocalServices&) {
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
        Failure{"LocalSourceMissing", nothing,
                [](DeviceLibraries&) { sendFileToDevice(u"gone.dat", u"\\lib\\gone.dat"); },
                boxes::cannotOpenSource},
        Failure{"DeviceFileWontCreate",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::openFile, 1); },
                send, boxes::cannotWriteDevice},
        Failure{"LocalReadFails",
                [](FaultyDevice&, FaultyLocalServices& l) { l.failCall(LocalOp::readFile, 2); },
                send, boxes::cannotReadSource},
        Failure{"DeviceWriteFails",
                [](FaultyDevice& d, FaultyLocalServices&) { d.failCall(DeviceOp::writeFile, 2); },
                send, boxes::cannotWriteDevice},
        Failure{"DeviceWriteIsShort",
                [](FaultyDevice& d, FaultyLocalServices&) { d.shortenWrites(1); }, send,
                boxes::cannotWriteDevice}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// A file that cannot be sent whole, a module's data or its configuration,
// is taken off the device again before the box: neither a file cut short
// nor the file it was to replace stays, and the files beside it do.
struct CutShortCase {
  const char* name;
  std::function<void(FaultyDevice&, FaultyLocalServices&)> arrange;
  Box box;
};

void PrintTo(const CutShortCase& c, std::ostream* out) { *out << c.name; }

struct SentFile {
  const char* local;  // on the desktop, below the current directory
  const char16_t* source;
  const char16_t* onDevice;
  const char* onDisk;  // below dev/lib/
};

const SentFile dataFile{"modules/x/a.dat", u"modules\\x\\a.dat", u"\\lib\\modules\\x\\a.dat",
                        "modules/x/a.dat"};
const SentFile configurationFile{"mods.d/x.conf", u"mods.d\\x.conf", u"\\lib\\mods.d\\x.conf",
                                 "mods.d/x.conf"};

// Each case once with a data file, once with a configuration file; one
// death test each, since a Windows death test runs the whole test again.
class NothingCutShort : public DeviceFiles,
                        public ::testing::WithParamInterface<std::tuple<CutShortCase, bool>> {};

TEST_P(NothingCutShort, TheFileIsTakenOffTheDeviceBeforeTheBox) {
  const CutShortCase& failure = std::get<0>(GetParam());
  const SentFile& file = std::get<1>(GetParam()) ? configurationFile : dataFile;
  writeFile(file.local, std::string(25000, 'n'));
  writeFile(std::string("dev/lib/") + file.onDisk, "old");
  writeFile("dev/lib/mods.d/y.conf", "y");
  writeFile("dev/lib/modules/x/b.dat", "b");
  failure.arrange(device, local);
  EXPECT_EXIT(
      {
        sendFileToDevice(file.source, file.onDevice);
        std::exit(0);
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(failure.box));
  EXPECT_EQ(treeOf("dev/lib"), (std::vector<std::string>{"mods.d/", "mods.d/y.conf", "modules/",
                                                         "modules/x/", "modules/x/b.dat"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NothingCutShort,
    ::testing::Combine(::testing::Values(CutShortCase{"OpenFailsHavingMadeTheFile",
                                                      [](FaultyDevice& d, FaultyLocalServices&) {
                                                        d.makeFilesOfFailedOpens();
                                                        d.failPath(DeviceOp::openFile, "\\lib\\");
                                                      },
                                                      boxes::cannotWriteDevice},
                                         CutShortCase{"FirstWriteFails",
                                                      [](FaultyDevice& d, FaultyLocalServices&) {
                                                        d.failPath(DeviceOp::writeFile, "\\lib\\");
                                                      },
                                                      boxes::cannotWriteDevice},
                                         CutShortCase{"WriteIsShort",
                                                      [](FaultyDevice& d, FaultyLocalServices&) {
                                                        d.shortenWrites(1);
                                                      },
                                                      boxes::cannotWriteDevice},
                                         CutShortCase{"CloseFails",
                                                      [](FaultyDevice& d, FaultyLocalServices&) {
                                                        d.failClosePath("\\lib\\");
                                                      },
                                                      boxes::cannotWriteDevice},
                                         CutShortCase{"LocalReadFails",
                                                      [](FaultyDevice&, FaultyLocalServices& l) {
                                                        l.failCall(LocalOp::readFile, 2);
                                                      },
                                                      boxes::cannotReadSource}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Configuration" : "Data");
    });

// The removal clears the data folder that the configuration named when it
// was copied down, whatever the device holds by now; one whose configuration
// is gone already, removed by a run that broke off, goes without a box.
TEST_F(DeviceFiles, ARemovalClearsTheDataFolderNamedBeforeTheDownload) {
  writeFile("dev/lib/mods.d/x.conf", "DataPath=./modules/x/\n");
  writeFile("dev/lib/modules/x/a.dat", "a");
  writeFile("dev/lib/modules/y/b.dat", "b");
  copiedDown("x.conf", u"\\lib\\", "dev/lib/");
  // In the first turn the device's configuration names another folder, y, which must not be
  // touched. The empty text stands for a configuration that is already gone.
  for (const char* onTheDevice : {"DataPath=./modules/y/\n", ""}) {
    if (*onTheDevice == 0)
      fs::remove("dev/lib/mods.d/x.conf");
    else
      writeFile("dev/lib/mods.d/x.conf", onTheDevice);
    // The removal in the turn before has cleared this folder, so its file is written anew to give
    // the next one something to clear.
    writeFile("dev/lib/modules/x/a.dat", "a");
    removeModuleFromDevice(libraries, u"x.conf", {});
    EXPECT_EQ(treeOf("dev/lib"),
              (std::vector<std::string>{"mods.d/", "modules/", "modules/y/", "modules/y/b.dat"}))
        << onTheDevice;
    EXPECT_EQ(treeOf("mods.d"), std::vector<std::string>{});
  }
}

// Nothing follows the failed listing: the folder is not removed either,
// which would take it off the device had it held nothing.
TEST_F(DeviceFiles, ClearingADirectoryThatCannotBeListedChangesNothing) {
  writeFile("dev/lib/modules/x/a.dat", "a");
  device.failCall(DeviceOp::findAllFiles, 1);
  clearDeviceDirectory(u"\\lib\\modules\\x\\");
  // A listing that failed is not freed either, so the one attempt is all the log holds.
  EXPECT_EQ(device.log(), std::vector<std::string>{"list \\lib\\modules\\x\\*"});
  EXPECT_TRUE(fs::exists("dev/lib/modules/x/a.dat"));
}

}  // namespace

namespace {

using Libraries = std::vector<std::u16string>;

// The walk adds origins between looks, and a walk made again starts over.
TEST(DeviceLibraries, HoldingSeesEveryOriginTheWalkGave) {
  DeviceLibraries libraries;
  libraries.root.assign(u"\\card\\");
  libraries.origins.push_back({u"a.conf", u"\\mem\\", {}, {}});
  EXPECT_EQ(libraries.holding(u"A.CONF"), Libraries{u"\\mem\\"});
  libraries.origins.push_back({u"B.conf", u"\\card\\", {}, {}});
  libraries.origins.push_back({u"A.Conf", u"\\card\\", {}, {}});
  libraries.origins.push_back({u"a.conf", u"\\mem\\", {}, {}});
  EXPECT_EQ(libraries.holding(u"a.conf"), (Libraries{u"\\mem\\", u"\\card\\"}));
  EXPECT_EQ(libraries.holding(u"b.CONF"), Libraries{u"\\card\\"});
  EXPECT_EQ(libraries.holding(u"new.conf"), Libraries{u"\\card\\"});
  libraries.origins.clear();
  libraries.origins.push_back({u"c.conf", u"\\mem\\", {}, {}});
  EXPECT_EQ(libraries.holding(u"a.conf"), Libraries{u"\\card\\"});
  EXPECT_EQ(libraries.holding(u"C.conf"), Libraries{u"\\mem\\"});
}

}  // namespace
