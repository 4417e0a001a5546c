// The calls a whole run makes to the device, counted by kind: the fewest its
// sequence needs. Every listing, directory made and deletion beyond them
// costs a round trip on a slow link, and a change that adds one back fails
// here.
#include <cstdio>
#include <fstream>
#include <map>

#include "tests/support/CallLog.h"
#include "tests/support/WholeRun.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// What a run on the library with data (lib/ with a, b and c, one data file
// each, in modules/plain/) costs beyond the walk, and the download program
// that makes it so.
struct CallsCase {
  const char* name;
  std::string download;
  std::map<std::string, int> beyondTheWalk;  // by kind
};

void PrintTo(const CallsCase& c, std::ostream* out) { *out << c.name; }

class DeviceCalls : public LibraryWithData, public ::testing::WithParamInterface<CallsCase> {};

const FaultyDevice* logged = nullptr;
std::string countsFile;

// Writes the count of each kind of device call to `countsFile` as the run
// exits: the run ends the process.
void countCallsAtExit(const FaultyDevice& device, const std::string& file) {
  logged = &device;
  countsFile = file;
  std::atexit([] {
    std::map<std::string, int> counts;
    for (const std::string& call : logged->log()) ++counts[verbOf(call)];
    counts["write"] = static_cast<int>(logged->writeSizes().size());
    std::ofstream out(countsFile);
    for (const auto& [kind, count] : counts) out << kind << " " << count << "\n";
  });
}

std::map<std::string, int> countsIn(const fs::path& file) {
  std::map<std::string, int> counts;
  std::ifstream in(file);
  std::string kind;
  int count = 0;
  while (in >> kind >> count) counts[kind] = count;
  return counts;
}

// The walk lists each of the device's 8 folders (its top, lib, mods.d,
// modules, plain and a module's folder each) and opens the 3 configuration
// files it copies down; the mark is made and written before the download
// program and deleted last.
std::map<std::string, int> withTheWalk(std::map<std::string, int> calls) {
  for (const auto& [kind, count] : std::map<std::string, int>{
           {"list", 8}, {"free", 8}, {"open", 3}, {"create", 1}, {"write", 1}, {"delete", 1}})
    calls[kind] += count;
  for (auto it = calls.begin(); it != calls.end();) it = it->second == 0 ? calls.erase(it) : ++it;
  return calls;
}

TEST_P(DeviceCalls, AreTheFewestTheRunNeeds) {
  const CallsCase& c = GetParam();
  downloader(c.download);
  const fs::path counts = here.path() / "counts";
  EXPECT_EXIT(
      {
        countCallsAtExit(faulty, counts.string());
        run();
      },
      ExitedWithCode(0), "");
  EXPECT_EQ(countsIn(counts), withTheWalk(c.beyondTheWalk));
}

// A module sent costs one listing of its library's configuration folder
// (the card may have gone since the walk), a create and a close for each of
// its files and its configuration, and two writes each (a piece and the write
// of nothing that ends every upload).
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceCalls,
    ::testing::Values(
        CallsCase{"NothingChanged", "true\n", {}},
        // The configuration the walk listed goes before the data, and the
        // folder is listed once more for the old version's files; the
        // folders the walk listed are not made again.
        CallsCase{"AModuleUpdated",
                  "mkdir -p modules/plain/a\necho one > modules/plain/a/a.dat\n"
                  "echo two > modules/plain/a/a2.dat\n",
                  {{"list", 2}, {"free", 2}, {"create", 3}, {"write", 6}, {"delete", 1}}},
        // Only its own folder is made; the folder just made is listed by
        // nobody, and no configuration the walk did not list is deleted.
        CallsCase{"AModuleAdded",
                  "mkdir -p modules/plain/n\necho one > modules/plain/n/n.dat\n"
                  "echo two > modules/plain/n/n.idx\n"
                  "printf '[n]\\nDataPath=./modules/plain/n/\\n' > mods.d/n.conf\n",
                  {{"list", 1}, {"free", 1}, {"mkdir", 1}, {"create", 3}, {"write", 6}}},
        // Two modules of a kind the device has no folder for: the folder of
        // the kind is made once.
        CallsCase{"TwoModulesOfANewKind",
                  "mkdir -p modules/notes/x modules/notes/y\n"
                  "echo x > modules/notes/x/x.dat\necho y > modules/notes/y/y.dat\n"
                  "printf '[x]\\nDataPath=./modules/notes/x/\\n' > mods.d/x.conf\n"
                  "printf '[y]\\nDataPath=./modules/notes/y/\\n' > mods.d/y.conf\n",
                  {{"list", 2}, {"free", 2}, {"mkdir", 3}, {"create", 4}, {"write", 8}}},
        // A removal deletes the configuration and the data files and the
        // folder the walk listed, after listing the folder once.
        CallsCase{"AModuleRemoved",
                  "rm mods.d/b.conf\n",
                  {{"list", 1}, {"free", 1}, {"delete", 2}, {"rmdir", 1}}}));

}  // namespace
