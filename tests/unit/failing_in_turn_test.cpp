// Every call of a whole run failing in its turn, on either side: the run
// shows the call's own box, and each module on the device is whole or absent.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/CallLog.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// What a fake's log says of the call now being made: its last entry, and
// how many times the file or pattern that entry names had been opened,
// created or searched by then (this time included).
struct Call {
  std::string verb;
  std::string path;
  int opening = 0;
};

Call lastCall(const std::vector<std::string>& log) {
  Call call;
  if (log.empty()) return call;
  const std::size_t space = log.back().find(' ');
  call.verb = log.back().substr(0, space);
  if (space != std::string::npos) call.path = log.back().substr(space + 1);
  const std::string opens = call.verb == "read"    ? "open"
                            : call.verb == "write" ? "create"
                            : call.verb == "next"  ? "search"
                                                   : call.verb;
  for (const std::string& entry : log)
    if (entry == opens + " " + call.path) ++call.opening;
  return call;
}

bool inLocalModsD(const Call& call) { return call.path.rfind("mods.d\\", 0) == 0; }

// The box a failure of the call shows, from the log of the fake it goes to:
// each call has its own, and an empty text for a call whose failure the run
// passes over.
using BoxOfCall = std::function<std::string(const std::vector<std::string>& log)>;

BoxOfCall always(const std::string& box) {
  return [box](const std::vector<std::string>&) { return box; };
}

// True when the configuration file of the call is open as the last file of
// its module's upload, right after the module's data files (all of them in
// modules): every other time (as the walk copies it down, and twice after
// the download program) it is read for its DataPath.
bool uploadingConfiguration(const std::vector<std::string>& log, const Call& call) {
  auto open = std::find(log.rbegin(), log.rend(), "open " + call.path);
  const auto previous =
      std::find_if(open == log.rend() ? open : std::next(open), log.rend(),
                   [](const std::string& entry) { return verbOf(entry) == "open"; });
  return previous != log.rend() && previous->rfind("open modules\\", 0) == 0;
}

// The download program is looked for, and opened to see that it can be,
// before anything else is done.
BoxOfCall localFileBox(const std::string& forDataPath, const std::string& forUpload) {
  return [=](const std::vector<std::string>& log) {
    const Call call = lastCall(log);
    if (call.path == "InstallManager.exe") return box::cannotActivateHere();
    return inLocalModsD(call) && !uploadingConfiguration(log, call) ? forDataPath : forUpload;
  };
}

// The record is written whole beside the marker; every other local file
// written is a configuration file copied down.
std::string writeBox(const std::vector<std::string>& log) {
  return lastCall(log).path == "modules\\ZMInstallMGR.record.new"
             ? boxOnStderr(boxes::cannotWritePc)
             : boxOnStderr(boxes::cannotReadDevice);
}

// The cleanup's box names the path it could not delete.
std::string deletionBox(const std::vector<std::string>& log) {
  return boxOnStderr(boxes::cannotDelete, lastCall(log).path);
}

// The catalogues search the local mods.d before and after the download
// program, the upload each module's data directory; the cleanup's searches
// come after all of those, starting with the whole of mods.d, and a search
// of the cleanup that fails names its directory.
std::string searchBox(const std::vector<std::string>& log) {
  const Call call = lastCall(log);
  // The cleanup's look for mods.d, then modules, in another case.
  if (call.path == "*")
    return boxOnStderr(boxes::cannotDelete, call.opening == 1 ? "mods.d" : "modules");
  for (const std::string& entry : log)
    if (entry == "search mods.d\\*")
      return boxOnStderr(boxes::cannotDelete, call.path.substr(0, call.path.rfind('\\')));
  if (call.path == "InstallManager.exe") return box::cannotActivateHere();
  if (call.path == "mods.d\\*.conf")
    return call.opening == 1 ? boxOnStderr(boxes::firstCatalogue)
                             : boxOnStderr(boxes::secondCatalogue);
  return boxOnStderr(boxes::cannotReadModule);
}

// One operation of either side, the box each of its calls shows when it
// fails, and the first call to fail (the first local search asks after the
// desktop reader, and its failure is the usual answer).
struct Operation {
  const char* name;
  std::function<void(FaultyDevice&, FaultyLocalServices&, int, std::function<void()>)> atCall;
  std::function<void(FaultyDevice&, FaultyLocalServices&, int)> failCall;
  std::function<const std::vector<std::string>&(FaultyDevice&, FaultyLocalServices&)> logOf;
  BoxOfCall boxOf;
  int firstCall = 1;
};

void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

template <typename Op, Op op>
Operation operation(const char* name, BoxOfCall boxOf, int firstCall = 1) {
  if constexpr (std::is_same_v<Op, DeviceOp>) {
    return {name,
            [](FaultyDevice& d, FaultyLocalServices&, int nth, std::function<void()> action) {
              d.atCall(op, nth, std::move(action));
            },
            [](FaultyDevice& d, FaultyLocalServices&, int nth) { d.failCall(op, nth); },
            [](FaultyDevice& d, FaultyLocalServices&) -> const std::vector<std::string>& {
              return d.log();
            },
            std::move(boxOf),
            firstCall};
  } else {
    return {name,
            [](FaultyDevice&, FaultyLocalServices& l, int nth, std::function<void()> action) {
              l.atCall(op, nth, std::move(action));
            },
            [](FaultyDevice&, FaultyLocalServices& l, int nth) { l.failCall(op, nth); },
            [](FaultyDevice&, FaultyLocalServices& l) -> const std::vector<std::string>& {
              return l.log();
            },
            std::move(boxOf),
            firstCall};
  }
}

class FailingInTurn : public LibraryWithData, public ::testing::WithParamInterface<Operation> {
 public:
  void SetUp() override {
    LibraryWithData::SetUp();
    writeFile(here.path() / "dev/lib/modules/plain/a/big.dat", std::string(25000, 'b'));
    downloader(
        "mkdir -p modules/plain/a modules/plain/n\nyes new | head -c 25000 > "
        "modules/plain/a/a.dat\n"
        "head -c 25000 /dev/zero > modules/plain/n/n1.dat\necho n > modules/plain/n/n2.dat\n"
        "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n");
    fs::current_path(here.path());
    fs::create_directory("pristine");
    fs::copy("dev", "pristine/dev", fs::copy_options::recursive);
    fs::copy("desk", "pristine/desk", fs::copy_options::recursive);
  }

  // Puts the device and desktop folders back as they were before any run.
  void restore() {
    fs::current_path(here.path());
    fs::remove_all("dev");
    fs::remove_all("desk");
    fs::remove_all("at-call");
    fs::copy("pristine/dev", "dev", fs::copy_options::recursive);
    fs::copy("pristine/desk", "desk", fs::copy_options::recursive);
    fs::current_path("desk");
  }

  // A run that, when the nth call comes, copies both folders to at-call,
  // writes there the box that the call's failure is to show, and ends before
  // the call is made.
  void stopAt(int nth) {
    GetParam().atCall(faulty, local, nth, [this] {
      faulty.settle();
      fs::create_directory(here.path() / "at-call");
      fs::copy(here.path() / "dev", here.path() / "at-call/dev", fs::copy_options::recursive);
      fs::copy(here.path() / "desk", here.path() / "at-call/desk", fs::copy_options::recursive);
      writeFile(here.path() / "at-call/box", GetParam().boxOf(GetParam().logOf(faulty, local)));
      std::_Exit(7);
    });
    run();
  }

  void failAt(int nth) {
    GetParam().failCall(faulty, local, nth);
    run();
  }
};

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string confOf(const std::string& name) { return "dev/lib/mods.d/" + name + ".conf"; }

// The configuration file and the data of one module, as a device holds them.
Snapshot moduleOn(const Snapshot& device, const std::string& name) {
  Snapshot module;
  for (const auto& [path, what] : device)
    if (path == confOf(name) || path.rfind("dev/lib/modules/plain/" + name + "/", 0) == 0)
      module.emplace(path, what);
  return module;
}

// Whole or absent: a module the device lists by its configuration file holds
// the data that file came with, before the run or after a complete one. A
// run cut short while the configuration itself is on its way may leave part
// of it over the whole of the new data: the device cannot rename a file.
void expectWholeOrAbsent(const Snapshot& device, const Snapshot& before, const Snapshot& after,
                         const std::string& where) {
  for (const char* name : {"a", "n"}) {
    Snapshot module = moduleOn(device, name);
    const auto conf = module.find(confOf(name));
    if (conf == module.end()) continue;
    if (module == moduleOn(before, name)) continue;
    const Snapshot whole = moduleOn(after, name);
    const std::string sent = whole.count(confOf(name)) ? whole.at(confOf(name)) : "";
    EXPECT_EQ(sent.rfind(conf->second, 0), 0u)
        << "module " << name << " is listed by a configuration of neither run, " << where;
    conf->second = sent;
    EXPECT_EQ(module, whole) << "module " << name << " is listed over data of neither run, "
                             << where;
  }
}

// The files a failure while module `name` goes up may take off the device:
// its configuration file, or the files of its new version sent so far, the
// one on its way among them.
std::vector<std::string> withdrawable(const std::string& name) {
  const std::string data = "dev/lib/modules/plain/" + name + "/";
  if (name == "a") return {confOf(name), data + "a.dat"};
  return {confOf(name), data + "n1.dat", data + "n2.dat"};
}

// No file cut short: each file the device holds is as it was before the run
// or as a complete run leaves it; the run's mark, which a box leaves for the
// next start, is the mark's own tests' to check.
void expectNothingCutShort(const Snapshot& device, const Snapshot& before, const Snapshot& after,
                           const std::string& where) {
  for (const auto& [path, what] : withoutRunMark(device)) {
    const auto was = before.find(path);
    const auto whole = after.find(path);
    EXPECT_TRUE((was != before.end() && was->second == what) ||
                (whole != after.end() && whole->second == what))
        << path << " is of neither run, " << where;
  }
}

// What a failing run leaves: the device as the failing call found it, or
// that less some of the files of one module on its way, which the failure
// withdraws.
bool asFoundOrWithdrawn(const Snapshot& now, const Snapshot& found) {
  if (now == found) return true;
  for (const char* name : {"a", "n"}) {
    Snapshot withdrawn = found;
    for (const std::string& path : withdrawable(name))
      if (now.count(path) == 0) withdrawn.erase(path);
    if (now == withdrawn) return true;
  }
  // The run's mark, cut short as it was written.
  Snapshot withdrawn = found;
  return withdrawn.erase("dev/lib/ZMInstallMGR.run") == 1 && now == withdrawn;
}

// Each call of the operation fails in a run of its own. A failure the run
// reports ends it with the call's own box and status 255, and leaves both
// folders exactly as they were when the call came: nothing undone, nothing
// more done, but that the files of a module on its way are withdrawn. Whether
// a run fails or is cut short at the call, every module the device lists is
// whole, and no file is cut short. A failure the run passes over may come only after the device has
// reached what a run without failures leaves on it, and the run ends with
// status 0 and no box; the cleanup passes over none.
TEST_P(FailingInTurn, EndsWithItsBoxAndLeavesWhatItFound) {
  restore();
  const Snapshot pristineDevice = snapshotOf(here.path() / "dev", "dev/");
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  const Snapshot cleanDevice = snapshotOf(here.path() / "dev", "dev/");

  int calls = 0;
  for (int nth = GetParam().firstCall;; ++nth, ++calls) {
    restore();
    int stop = -1;
    EXPECT_EXIT(
        stopAt(nth), [&stop](int status) { return (stop = exitCode(status)) >= 0; }, "");
    if (stop == 0) break;
    ASSERT_EQ(stop, 7) << "call " << nth;
    const Snapshot atCall = snapshotOf(here.path() / "at-call/dev", "dev/");
    expectWholeOrAbsent(atCall, pristineDevice, cleanDevice,
                        "cut short at call " + std::to_string(nth));
    Snapshot atCallAll = atCall;
    atCallAll.merge(snapshotOf(here.path() / "at-call/desk", "desk/"));
    atCallAll.merge(snapshotOf(here.path() / "outside", "outside/"));

    const std::string box = readFile(here.path() / "at-call/box");

    restore();
    int end = -1;
    EXPECT_EXIT(
        failAt(nth), [&end](int status) { return (end = exitCode(status)) >= 0; },
        box.empty() ? "^$" : box)
        << "call " << nth;
    if (box.empty()) {
      EXPECT_EQ(end, 0) << "call " << nth;
      EXPECT_EQ(atCall, cleanDevice) << "call " << nth << " was passed over before the cleanup";
      EXPECT_EQ(snapshotOf(here.path() / "dev", "dev/"), cleanDevice) << "call " << nth;
    } else {
      EXPECT_EQ(end, errorExitStatus) << "call " << nth;
      EXPECT_TRUE(asFoundOrWithdrawn(state(), atCallAll)) << "call " << nth;
      expectWholeOrAbsent(snapshotOf(here.path() / "dev", "dev/"), pristineDevice, cleanDevice,
                          "after failing call " + std::to_string(nth));
      expectNothingCutShort(snapshotOf(here.path() / "dev", "dev/"), pristineDevice, cleanDevice,
                            "after failing call " + std::to_string(nth));
    }
  }
  EXPECT_GT(calls, 0) << "the run never made the call";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FailingInTurn,
    ::testing::Values(
        operation<DeviceOp, DeviceOp::connect>("DeviceConnect",
                                               always(boxOnStderr(boxes::cannotConnect))),
        operation<DeviceOp, DeviceOp::findAllFiles>("DeviceList",
                                                    always(boxOnStderr(boxes::cannotListDevice))),
        operation<DeviceOp, DeviceOp::openFile>("DeviceOpen",
                                                [](const std::vector<std::string>& log) {
                                                  return lastCall(log).verb == "open"
                                                             ? boxOnStderr(
                                                                   boxes::cannotOpenOnDevice)
                                                             : boxOnStderr(
                                                                   boxes::cannotWriteDevice);
                                                }),
        operation<DeviceOp, DeviceOp::readFile>("DeviceRead",
                                                always(boxOnStderr(boxes::cannotReadDevice))),
        operation<DeviceOp, DeviceOp::writeFile>("DeviceWrite",
                                                 always(boxOnStderr(boxes::cannotWriteDevice))),
        operation<LocalOp, LocalOp::waitForEvent>("LocalWaitForDevice",
                                                  always(boxOnStderr(boxes::noAnswer))),
        operation<LocalOp, LocalOp::openForReading>(
            "LocalOpen", localFileBox(boxOnStderr(boxes::cannotReadModsD),
                                      boxOnStderr(boxes::cannotOpenSource))),
        operation<LocalOp, LocalOp::createForWriting>("LocalCreate",
                                                      always(boxOnStderr(boxes::cannotWritePc))),
        operation<LocalOp, LocalOp::readFile>("LocalRead",
                                              localFileBox(boxOnStderr(boxes::noDataPath),
                                                           boxOnStderr(boxes::cannotReadSource))),
        operation<LocalOp, LocalOp::writeFile>("LocalWrite", writeBox),
        operation<LocalOp, LocalOp::replaceFile>("LocalReplace",
                                                 always(boxOnStderr(boxes::cannotWritePc))),
        operation<LocalOp, LocalOp::findFirstFile>("LocalSearch", searchBox, 2),
        operation<LocalOp, LocalOp::findNextFile>("LocalSearchStep", searchBox),
        operation<LocalOp, LocalOp::startProcess>("LocalStartDownloader",
                                                  [](const std::vector<std::string>&) {
                                                    return box::cannotActivateHere();
                                                  }),
        operation<LocalOp, LocalOp::deleteFile>("LocalDelete", deletionBox),
        operation<LocalOp, LocalOp::removeDirectory>("LocalRemoveDirectory", deletionBox),
        operation<LocalOp, LocalOp::lockFile>("LocalLockMarker",
                                              always(boxOnStderr(boxes::cannotWritePc))),
        operation<LocalOp, LocalOp::deleteLockedFile>("LocalDeleteMarker", deletionBox)),
    [](const ::testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

}  // namespace
