// The sending of a file to the device: in pieces, the window served between
// files, and nothing cut short left behind when it fails.
#include "transfer/sending.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/LocalServices.h"
#include "tests/support/DeviceFiles.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// Real files are sent with sendFileToDevice to a device whose folder is dev/ below the current
// directory, so that \modules\x\x.dat there is dev/modules/x/x.dat here. The first tests look at
// the sizes of the writes the device was asked for, at the bytes that arrived and at when the
// window was served. The two tables after them plan a fault on the device or the desktop before
// the send: one checks which box ends the run, the other what is left on the device afterwards.
TEST_F(DeviceFiles, AFileGoesUpInPiecesAndReplacesTheDeviceFile) {
  std::string content(25000, 0);
  // The values repeat only every 256 bytes, and 10000 is no multiple of that: the first piece
  // starts with 0, the second with 112. A piece sent twice or out of order would therefore change
  // the content.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  writeFile("modules/x/x.dat", content);
  // The old file is longer than the new one, so if it were not emptied first, 15000 of its bytes
  // would stay behind the new content.
  writeFile("dev/modules/x/x.dat", std::string(40000, 'o'));
  sendFileToDevice(u"modules\\x\\x.dat", u"\\modules\\x\\x.dat");
  // 25000 bytes make two full pieces of 10000 and a rest of 5000; a write of no bytes ends the
  // file.
  EXPECT_EQ(device.writeSizes(), (std::vector<std::uint32_t>{10000, 10000, 5000, 0}));
  EXPECT_EQ(readFile("dev/modules/x/x.dat"), content);
}

TEST_F(DeviceFiles, AnEmptyFileGoesUpAsOneEmptyWrite) {
  writeFile("empty.dat", "");
  sendFileToDevice(u"empty.dat", u"\\empty.dat");
  // With no content there are no pieces, and only the closing write of no bytes is left.
  EXPECT_EQ(device.writeSizes(), std::vector<std::uint32_t>{0});
  EXPECT_TRUE(fs::exists("dev/empty.dat"));
  EXPECT_EQ(fs::file_size("dev/empty.dat"), 0u);
}

// Records, each time the window is served, how many writes the device had had.
class WritesAtEachService : public WindowService {
 public:
  explicit WritesAtEachService(const FaultyDevice& device) : device(device) {
    // The address of this object is registered, so it must stay where it is for as long as files
    // are sent.
    useWindowService(this);
  }
  // Unregisters before the object is gone, so that no later send calls a dead service. It sets
  // none at all rather than the service registered before it.
  ~WritesAtEachService() override { useWindowService(nullptr); }
  // A copy would not be registered itself, yet its destructor would unregister the original.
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
  // Made before the first send, so that the first count is 0. Were the window served after each
  // file instead of before it, the counts would be 2, 4 and 6.
  const WritesAtEachService window(device);
  sendFileToDevice(u"modules\\x\\a.dat", u"\\a.dat");
  sendFileToDevice(u"modules\\x\\b.dat", u"\\b.dat");
  sendFileToDevice(u"mods.d\\x.conf", u"\\x.conf");
  // Each file goes up as its content and an empty write.
  EXPECT_EQ(window.seen, (std::vector<std::size_t>{0, 2, 4}));
}

const auto nothing = [](FaultyDevice&, FaultyLocalServices&) {};
const auto send = [](DeviceLibraries&) {
  sendFileToDevice(u"modules\\x\\a.dat", u"\\lib\\modules\\x\\a.dat");
};

// Faults on the device side all end in the same box, while the desktop's differ for a source that
// won't open and one that won't read. Where the second call is the one to fail, the first has gone
// through, so the sending breaks off midway. The missing source needs no planned fault: nothing
// makes gone.dat.
INSTANTIATE_TEST_SUITE_P(
    Sending, FailureRow,
    ::testing::Values(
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
  // Plans the fault; it is called once the test's files are in place, just before the send.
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
  // Long enough for several pieces, so a fault on the second read finds the file begun but not
  // finished.
  writeFile(file.local, std::string(25000, 'n'));
  writeFile(std::string("dev/lib/") + file.onDisk, "old");
  writeFile("dev/lib/mods.d/y.conf", "y");
  writeFile("dev/lib/modules/x/b.dat", "b");
  failure.arrange(device, local);
  // The exit with 0 gives a send that wrongly returns a status other than the one expected. The
  // box ends the process, so whatever is to be deleted must be gone by then.
  EXPECT_EXIT(
      {
        sendFileToDevice(file.source, file.onDevice);
        std::exit(0);
      },
      ExitedWithCode(errorExitStatus), boxOnStderr(failure.box));
  // One listing serves both files: the file sent is missing from it, its old content included, and
  // the other of the two was never made. The neighbours y.conf and b.dat show that only the one
  // file was deleted, not its folder.
  EXPECT_EQ(treeOf("dev/lib"), (std::vector<std::string>{"mods.d/", "mods.d/y.conf", "modules/",
                                                         "modules/x/", "modules/x/b.dat"}));
}

// Five faults, each with both files, make ten tests.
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
                                                        // Here the writes themselves succeed, and still the
                                                        // file must not stay: a failed close counts as a
                                                        // file not sent whole.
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
      // GoogleTest wants a unique name for each pair, so the file's kind is appended, as in
      // CloseFailsConfiguration and CloseFailsData.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "Configuration" : "Data");
    });

}  // namespace
