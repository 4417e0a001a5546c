// Sending one module's data directory to the folder device, beside cp -r of
// the same directory into a fresh folder on the same disk.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchSupport.h"
#include "platform/DeviceAccess.h"
#include "tests/support/ConnectedFolder.h"
#include "transfer/devicelibrary.h"
#include "transfer/folders.h"
#include "transfer/sending.h"

namespace zm::bench {

namespace {

const int sizesInMiB[] = {1, 16, 64, 256};

fs::path uploadFolder(std::int64_t mebibytes) {
  return setting().work / ("upload-" + std::to_string(mebibytes));
}

// Makes the modules once, when the first of these benchmarks starts.
void prepare() {
  static bool made = false;
  if (made) return;
  made = true;
  for (int size : sizesInMiB) {
    const fs::path folder = uploadFolder(size);
    makeModule(folder / "desk", "m", size * mebibyte);
    // A device folder that holds nothing is refused as a card not mounted.
    fs::create_directories(folder / "device" / "lib" / "mods.d");
  }
}

void toolUpload(benchmark::State& state) {
  prepare();
  const fs::path folder = uploadFolder(state.range(0));
  fs::current_path(folder / "desk");
  const ConnectedFolder device(deviceAccess(), folder / "device");
  require(device.failure().empty(), device.failure());
  for (auto _ : state) {
    state.PauseTiming();
    removeTree(folder / "device" / "lib");
    // The library the walk would have found: its root is never made. What
    // a run knows of the device's folders is its own: each send is a run.
    fs::create_directories(folder / "device" / "lib" / "mods.d");
    DeviceLibraries libraries;
    libraries.root.assign(u"\\lib\\");
    state.ResumeTiming();
    DeviceFolders inUse;
    addFoldersInUse(libraries, "m.conf", inUse);
    sendModule(libraries, "m.conf", inUse);
  }
  const fs::path sent = folder / "device" / "lib" / dataPathOf("m") / "north.dat";
  require(fs::file_size(sent) == fs::file_size(folder / "desk" / dataPathOf("m") / "north.dat"),
          "the module did not arrive whole");
  state.SetBytesProcessed(state.iterations() * state.range(0) * mebibyte);
}

void copyUpload(benchmark::State& state) {
  prepare();
  const fs::path folder = uploadFolder(state.range(0));
  const std::string source = (folder / "desk" / dataPathOf("m")).string();
  const std::string target = (folder / "copy").string();
  for (auto _ : state) {
    state.PauseTiming();
    removeTree(target);
    state.ResumeTiming();
    require(run({"cp", "-r", source, target}) == 0, "cp -r failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * mebibyte);
}

void sizes(benchmark::internal::Benchmark* family) {
  for (int size : sizesInMiB) family->Arg(size);
  family->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(0.2);
}

BENCHMARK(toolUpload)->Name("upload/tool")->Apply(sizes);
BENCHMARK(copyUpload)->Name("upload/cp")->Apply(sizes);

}  // namespace

}  // namespace zm::bench
