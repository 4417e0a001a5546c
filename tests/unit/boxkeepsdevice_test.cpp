// The failures of a whole run that end it with a box before anything of the
// module at fault reaches the device: one row each, keyed by the box it
// shows. The device and everything beside it stay as they were, byte for
// byte, the run exits with -1, and no path the device is given holds a "?".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/ExpectedBoxes.h"
#include "tests/support/WholeRun.h"
#include "transfer/boxes.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

class BoxKeepsTheDevice;

// A row of the box table: the name of its message, and what its box writes
// on stderr.
struct BoxRow {
  const char* name;
  std::string shown;
};

// The row of the box boxes::`name`.
#define ZM_BOX_ROW(name) \
  BoxRow { #name, boxOnStderr(boxes::name) }

// One failure: the box it shows, how the failure is brought about, and what
// else the case must find afterwards.
struct BoxCase {
  const char* name;
  BoxRow box;
  std::function<void(BoxKeepsTheDevice&)> arrange;
  std::function<void(BoxKeepsTheDevice&)> alsoCheck = nullptr;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.box.name << " " << c.name; }

// In the C locale, where UTF-8 names have no faithful form: a name that
// would reach the device under another one, "?" for each byte it cannot
// hold, must end the run instead.
class BoxKeepsTheDevice : public LibraryWithData, public ::testing::WithParamInterface<BoxCase> {
 protected:
  void SetUp() override {
    std::setlocale(LC_ALL, "C");
    LibraryWithData::SetUp();
  }
};

const FaultyDevice* deviceSeen = nullptr;

// Writes to stderr, as the run exits, every path the device was given that
// holds a "?": the box alone must be there.
void showReplacedNamesAtExit(const FaultyDevice& device) {
  deviceSeen = &device;
  std::atexit([] {
    for (const std::string& call : deviceSeen->log())
      if (call.find('?') != std::string::npos) std::fprintf(stderr, "%s\n", call.c_str());
  });
}

TEST_P(BoxKeepsTheDevice, EndsTheRunWithTheDeviceAsItWas) {
  GetParam().arrange(*this);
  const Snapshot before = withoutDesk(state());
  EXPECT_EXIT(
      {
        showReplacedNamesAtExit(faulty);
        run();
      },
      ExitedWithCode(errorExitStatus), GetParam().box.shown);
  EXPECT_EQ(withoutDesk(state()), before);
  if (GetParam().alsoCheck) GetParam().alsoCheck(*this);
}

// Where the download program's links lead: a folder of the user's beside
// the desktop folder, its path as the script sees it.
const std::string usersFolder = "\"$(cd .. && pwd)/outside\"";
const std::string newA = "mkdir -p modules/plain/a\necho new > modules/plain/a/a.dat\n";
const std::string newN =
    "mkdir -p modules/notes/n\necho n > modules/notes/n/n.dat\n"
    "printf '[n]\\nDataPath=./modules/notes/n/\\n' > mods.d/n.conf\n";

// A link the download program left in the library, to a folder of the
// user's that holds a data file of a's name.
std::function<void(BoxKeepsTheDevice&)> linking(const std::string& script) {
  return [script](BoxKeepsTheDevice& t) {
    writeFile(t.here.path() / "outside/a/a.dat", "the user's own");
    t.downloader(script);
  };
}

std::function<void(BoxKeepsTheDevice&)> downloading(const std::string& script) {
  return [script](BoxKeepsTheDevice& t) { t.downloader(script); };
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BoxKeepsTheDevice,
    ::testing::Values(
        // Every name of the module is checked before any of it is sent:
        // whichever of its files comes first, the device keeps it as it was.
        BoxCase{
            "ADataPathTheLocaleCannotHold", ZM_BOX_ROW(cannotReadModule),
            downloading("mkdir -p 'modules/plain/\xc3\xa9'\n"
                        "echo e > 'modules/plain/\xc3\xa9/e.dat'\n"
                        "printf '[e]\\nDataPath=./modules/plain/\xc3\xa9/\\n' > mods.d/e.conf\n")},
        BoxCase{"AConfigurationNameTheLocaleCannotHold", ZM_BOX_ROW(cannotReadModule),
                downloading("mkdir -p modules/plain/e\necho e > modules/plain/e/e.dat\n"
                            "printf '[e]\\nDataPath=./modules/plain/e/\\n' > "
                            "'mods.d/\xc3\xa9.conf'\n")},
        BoxCase{"ADataFileNameTheLocaleCannotHold", ZM_BOX_ROW(cannotReadModule),
                downloading(newA + "echo e > 'modules/plain/a/\xc3\xa9.dat'\n")},
        BoxCase{"AConfigurationNameThatIsNoUtf8", ZM_BOX_ROW(cannotReadModule),
                downloading("mkdir -p modules/notes/n\necho n > modules/notes/n/n.dat\n"
                            "printf '[n]\\nDataPath=./modules/notes/n/\\n' > "
                            "\"mods.d/caf$(printf '\\351').conf\"\n")},
        // A "?" in a listed name stands, on Windows, for a character outside
        // the code page: no file opens under that name.
        BoxCase{"AQuestionMarkInADataFileName", ZM_BOX_ROW(cannotReadModule),
                downloading(newA +
                            "echo q > 'modules/plain/a/a?.dat'\necho z > modules/plain/a/z.dat\n")},
        BoxCase{"AQuestionMarkInAConfigurationName", ZM_BOX_ROW(cannotReadModule),
                downloading("mkdir -p modules/plain/q\necho q > modules/plain/q/q.dat\n"
                            "printf '[q]\\nDataPath=./modules/plain/q/\\n' > 'mods.d/q?.conf'\n")},
        // No folder is made for a module before its first entry has been read.
        BoxCase{"AModuleThatCannotBeListed", ZM_BOX_ROW(cannotReadModule),
                [](BoxKeepsTheDevice& t) {
                  t.downloader(newN);
                  t.local.failPath(LocalOp::findFirstFile, "modules\\notes\\n\\*");
                }},
        // Nothing outside the library reaches the device through a link, and
        // every other module was left as it was.
        BoxCase{"ADataFileThatLinksOut", ZM_BOX_ROW(cannotReadModule),
                linking(newA + "ln -s " + usersFolder + "/secret.conf modules/plain/a/z.dat\n")},
        BoxCase{"ADataFileThatLinksInside", ZM_BOX_ROW(cannotReadModule),
                linking(newA + "ln -s a.dat modules/plain/a/z.dat\n")},
        BoxCase{"ADataFolderThatIsALink", ZM_BOX_ROW(cannotReadModule),
                linking("mkdir -p modules/plain\nln -s " + usersFolder + "/a modules/plain/a\n")},
        BoxCase{"AFolderOnTheWayThatIsALink", ZM_BOX_ROW(cannotReadModule),
                linking("ln -s " + usersFolder + " modules/plain\n")},
        BoxCase{"AFolderInTheDataFolderThatIsALink", ZM_BOX_ROW(cannotReadModule),
                linking(newA + "ln -s " + usersFolder + " modules/plain/a/more\n")},
        BoxCase{"AConfigurationFileThatIsALink", ZM_BOX_ROW(cannotReadModule),
                linking(newA + "rm mods.d/a.conf\nln -s " + usersFolder +
                        "/secret.conf mods.d/a.conf\n")},
        BoxCase{"AConfigurationFileWithoutDataThatIsALink", ZM_BOX_ROW(cannotReadModule),
                linking("rm mods.d/c.conf\nln -s " + usersFolder + "/secret.conf mods.d/c.conf\n")},
        BoxCase{"TheConfigurationFolderReplacedByALink", ZM_BOX_ROW(cannotReadModule),
                linking(newA + "mv mods.d ../saved\nln -s " + usersFolder + " mods.d\n")},
        BoxCase{"TheDataFolderReplacedByALink", ZM_BOX_ROW(cannotReadModule),
                linking(newA + "mkdir ../saved\nmv modules ../saved/\nln -s " + usersFolder +
                        " modules\n")},
        // A wait that reports a crash: the working library may be anything.
        BoxCase{"AWaitThatReportsACrash", ZM_BOX_ROW(downloaderCrashed),
                [](BoxKeepsTheDevice& t) {
                  t.downloader(addRemoveAndUpdate);
                  t.local.failCall(LocalOp::waitForProcess, 1);
                }},
        // Names holding "\\" cannot be named by a path on either side: the
        // device does not list them, the desktop's search passes them over,
        // and the one file of the working library the tool cannot name keeps
        // mods.d.
        BoxCase{"NamesHoldingABackslash",
                BoxRow{"cannotDelete", boxOnStderr(boxes::cannotDelete, "mods.d")},
                [](BoxKeepsTheDevice& t) {
                  writeFile(t.here.path() / "dev/lib/mods.d/x\\y.conf",
                            "DataPath=./modules/plain/a/\n");
                  writeFile(t.here.path() / "dev/odd\\dir/mods.d/z.conf",
                            "DataPath=./modules/z/\n");
                  t.downloader(
                      "ls mods.d > ../seen\nmkdir -p modules/plain/p\necho p > "
                      "modules/plain/p/p.dat\n"
                      "printf 'DataPath=./modules/plain/p/\\n' > 'mods.d/p\\q.conf'\n");
                },
                [](BoxKeepsTheDevice& t) {
                  EXPECT_EQ(readFile(t.here.path() / "seen"), "a.conf\nb.conf\nc.conf\n");
                }}),
    [](const ::testing::TestParamInfo<BoxCase>& info) {
      return std::string(info.param.box.name) + "_" + info.param.name;
    });

class WithoutTheFault : public LibraryWithData {};

// The modules of the rows above go up without their fault: each row fails
// for its fault alone.
TEST_F(WithoutTheFault, TheModulesOfTheRowsGoUp) {
  std::setlocale(LC_ALL, "C");
  downloader(newA + newN);
  const Snapshot before = withoutDesk(state());
  EXPECT_EXIT(run(), ExitedWithCode(0), "");
  EXPECT_EQ(withoutDesk(state()),
            changed(before, {{"dev/lib/modules/plain/a/a.dat", "file new\n"},
                             {"dev/lib/mods.d/n.conf", "file [n]\nDataPath=./modules/notes/n/\n"},
                             {"dev/lib/modules/notes", "directory"},
                             {"dev/lib/modules/notes/n", "directory"},
                             {"dev/lib/modules/notes/n/n.dat", "file n\n"}}));
}

}  // namespace
