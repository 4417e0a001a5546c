// Finding the library by walking the whole device from "\\", beside
// find -type f over the same tree.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/DeviceAccess.h"
#include "tests/support/ConnectedFolder.h"
#include "transfer/devicelibrary.h"

namespace zm::bench {

namespace {

// The table in main.cpp looks these sizes up by name, so a change here needs the same change
// there.
const int treeSizes[] = {2000, 20000, 100000};

// Where makeDeviceTree put the library in each tree, keyed by the tree's size; prepare fills it
// and toolWalk checks against it.
std::map<std::int64_t, std::u16string>& libraries() {
  static std::map<std::int64_t, std::u16string> found;
  return found;
}

fs::path treeOf(std::int64_t directories) {
  return setting().work / ("walk-" + std::to_string(directories));
}

// Makes the trees once, when the first of these benchmarks starts.
void prepare() {
  static bool made = false;
  if (made) return;
  made = true;
  fs::create_directories(setting().work / "walk-desk" / "mods.d");
  for (int size : treeSizes) libraries()[size] = makeDeviceTree(treeOf(size), size);
}

void toolWalk(benchmark::State& state) {
  prepare();
  fs::current_path(setting().work / "walk-desk");
  const ConnectedFolder device(deviceAccess(), treeOf(state.range(0)));
  require(device.failure().empty(), device.failure());
  DeviceLibraries found;
  for (auto _ : state) {
    // Each pass starts from an empty result, so nothing found by the pass before is carried over.
    found = DeviceLibraries();
    locateDeviceLibrary(found, u"\\");
  }
  // Checked after the loop, outside the timing, and so for the last pass only.
  require(found.root.c_str() == libraries()[state.range(0)], "the walk missed the library");
  // The table divides the median time by this counter to get the cost per entry.
  state.counters["entries"] = static_cast<double>(entriesOfDeviceTree(state.range(0)));
}

void findWalk(benchmark::State& state) {
  prepare();
  const std::string tree = treeOf(state.range(0)).string();
  for (auto _ : state) require(run({"find", tree, "-type", "f"}) == 0, "find failed");
  state.counters["entries"] = static_cast<double>(entriesOfDeviceTree(state.range(0)));
}

void sizes(benchmark::internal::Benchmark* family) {
  for (int size : treeSizes) family->Arg(size);
  // Real time is needed because find works in a child process, whose processor time is not counted
  // as this one's. The repetitions are what yield the median that the table reads.
  family->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.2);
}

BENCHMARK(toolWalk)->Name("walk/tool")->Apply(sizes);
BENCHMARK(findWalk)->Name("walk/find")->Apply(sizes);

}  // namespace

}  // namespace zm::bench
