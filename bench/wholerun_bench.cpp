// Whole runs of the real program under the X server named by DISPLAY, the
// button pressed with xdotool, beside a shell script that makes the same
// copies and deletions with cp and rm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/FolderDevice.h"

namespace zm::bench {

namespace {

const char* const windowTitle = "^ZM Manager$";
const char* const card = "Storage Card";
constexpr int libraryModules = 50;
constexpr std::uint64_t libraryBytes = 200 * mebibyte;
constexpr int changedModules = 10;
constexpr std::uint64_t addedModuleBytes = 4 * mebibyte;

// A folder holding template/ (the device before the run), download/ (what
// the download program brings), and, for each run, device/ and desk/.
struct Scenario {
  fs::path folder;
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

Scenario memoryScenario(std::int64_t largestMiB) {
  return {setting().work / ("memory-" + std::to_string(largestMiB)), {"big"}, {}};
}

Scenario libraryScenario() {
  Scenario library{setting().work / "library", {}, {}};
  for (int i = 0; i < changedModules; ++i) {
    library.added.push_back("new" + std::to_string(i));
    library.removed.push_back("mod" + std::to_string(i * libraryModules / changedModules));
  }
  return library;
}

// The stand-in for the download program: it links the new modules into the
// working library, so that it costs both sides next to nothing.
std::string standIn(const Scenario& scenario) {
  std::string script =
      "#!/bin/sh\nset -e\ncp -rl '" + (scenario.folder / "download").string() + "/.' .\n";
  for (const std::string& name : scenario.removed) script += "rm mods.d/" + name + ".conf\n";
  return script;
}

// The same copies and deletions as a run of the tool, with cp and rm.
std::string baseline(const Scenario& scenario) {
  std::string script = "set -e\nlibrary='" + (scenario.folder / "device" / card).string() +
                       "'\nmkdir mods.d modules\ncp \"$library\"/mods.d/* mods.d/\n"
                       "./InstallManager.exe\n";
  for (const std::string& name : scenario.added)
    script += "cp -r " + dataPathOf(name) + " \"$library\"/" + dataPathOf(name) + "\ncp mods.d/" +
              name + ".conf \"$library\"/mods.d/\n";
  for (const std::string& name : scenario.removed)
    script +=
        "rm -r \"$library\"/" + dataPathOf(name) + "\nrm \"$library\"/mods.d/" + name + ".conf\n";
  return script + "rm -r mods.d modules\n";
}

void reset(const Scenario& scenario) { resetWholeRun(scenario.folder, standIn(scenario)); }

void verify(const Scenario& scenario) {
  const fs::path library = scenario.folder / "device" / card;
  for (const std::string& name : scenario.added)
    require(fs::file_size(library / dataPathOf(name) / "north.dat") ==
                fs::file_size(scenario.folder / "download" / dataPathOf(name) / "north.dat"),
            name + " did not arrive whole");
  for (const std::string& name : scenario.removed)
    require(!fs::exists(library / dataPathOf(name)) &&
                !fs::exists(library / "mods.d" / (name + ".conf")),
            name + " was not removed");
  require(
      fs::directory_iterator(scenario.folder / "desk")->path().filename() == "InstallManager.exe" &&
          !fs::exists(scenario.folder / "desk" / "mods.d"),
      "the working library was left behind");
}

// Other folders a handheld holds, which the walk passes through.
void addDeviceClutter(const fs::path& top) {
  fs::create_directories(top / "Windows" / "Fonts");
  for (int i = 0; i < 200; ++i) writeText(top / "Windows" / ("file" + std::to_string(i)), "x");
  for (int i = 0; i < 20; ++i)
    writeText(top / "Windows" / "Fonts" / ("font" + std::to_string(i) + ".ttf"), "x");
  fs::create_directories(top / "My Documents");
  writeText(top / "My Documents" / "notes.txt", "Shopping: bread, milk\n");
}

// Makes the libraries once, when the first of these benchmarks starts.
void prepare() {
  static bool made = false;
  if (made) return;
  made = true;
  require(std::getenv("DISPLAY") != nullptr, "whole runs need an X server in DISPLAY");
  for (int largest : {1, 256}) {
    const Scenario scenario = memoryScenario(largest);
    makeModule(scenario.folder / "template" / card, "small", 64 * 1024);
    addDeviceClutter(scenario.folder / "template");
    makeModule(scenario.folder / "download", "big", largest * mebibyte);
  }

  const Scenario library = libraryScenario();
  int weights[libraryModules];
  int totalWeight = 0;
  for (int i = 0; i < libraryModules; ++i) totalWeight += weights[i] = 1 + i * 7 % 13;
  std::uint64_t left = libraryBytes;
  for (int i = 0; i < libraryModules; ++i) {
    const std::uint64_t size =
        i + 1 == libraryModules ? left : libraryBytes * weights[i] / totalWeight;
    makeModule(library.folder / "template" / card, "mod" + std::to_string(i), size);
    left -= size;
  }
  addDeviceClutter(library.folder / "template");
  for (const std::string& name : library.added)
    makeModule(library.folder / "download", name, addedModuleBytes);
  writeText(library.folder / "baseline.sh", baseline(library));
}

double secondsSince(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// One run of the tool, timed from the press of its button to its exit.
double toolRun(const Scenario& scenario, rusage& usage) {
  reset(scenario);
  setenv(deviceFolderVariable, (scenario.folder / "device").c_str(), 1);
  // A run that shows an error box instead of ending is cut short and fails.
  const pid_t tool = start({"timeout", "300", setting().tool.string()}, scenario.folder / "desk");
  require(run({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name",
               windowTitle}) == 0,
          "the window did not show");
  const auto begin = std::chrono::steady_clock::now();
  // The button fills the top of the window, inside the frame's padding.
  require(run({"xdotool", "search", "--onlyvisible", "--name", windowTitle, "mousemove", "--window",
               "%1", "90", "40", "click", "1"}) == 0,
          "cannot press the button");
  const int status = finish(tool, &usage);
  const double seconds = secondsSince(begin);
  require(status == 0, "the tool's run ended with status " + std::to_string(status));
  verify(scenario);
  return seconds;
}

void peakMemory(benchmark::State& state) {
  prepare();
  const Scenario scenario = memoryScenario(state.range(0));
  for (auto _ : state) {
    rusage usage{};
    state.SetIterationTime(toolRun(scenario, usage));
    state.counters["peak_rss_kib"] = static_cast<double>(usage.ru_maxrss);
  }
}

void toolWholeRun(benchmark::State& state) {
  prepare();
  const Scenario scenario = libraryScenario();
  for (auto _ : state) {
    rusage usage{};
    state.SetIterationTime(toolRun(scenario, usage));
  }
}

void scriptWholeRun(benchmark::State& state) {
  prepare();
  const Scenario scenario = libraryScenario();
  const std::string script = (scenario.folder / "baseline.sh").string();
  for (auto _ : state) {
    reset(scenario);
    const auto begin = std::chrono::steady_clock::now();
    require(run({"sh", script}, scenario.folder / "desk") == 0, "the baseline script failed");
    state.SetIterationTime(secondsSince(begin));
    verify(scenario);
  }
}

void oneRunEach(benchmark::internal::Benchmark* family) {
  family->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
}

BENCHMARK(peakMemory)->Name("memory/tool")->Arg(1)->Arg(256)->Apply(oneRunEach);
BENCHMARK(toolWholeRun)->Name("library/tool")->Apply(oneRunEach);
BENCHMARK(scriptWholeRun)->Name("library/script")->Apply(oneRunEach);

}  // namespace

}  // namespace zm::bench
