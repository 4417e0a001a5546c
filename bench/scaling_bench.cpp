// Whole runs of the real program at three sizes each: many small modules
// added to a card that holds as many, and one module of many files, beside a
// run that adds nothing to a card like it, whose time every run has in it. The
// processor time of each module and file beyond that run, at the largest size
// over that at the smallest, tells whether a run grows in step with its work;
// cp -r of what the download brings into a copy of the card shows the disk's
// own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/FolderDevice.h"

namespace zm::bench {

namespace {

const char* const windowTitle = "^ZM Manager$";
const char* const card = "Storage Card";
// Modules the card holds beside the one module of many files.
constexpr int modulesBesideTheLargeOne = 10;

std::string numbered(const char* stem, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05d", stem, number);
  return text;
}

// A small module of a text file and an index, its configuration beside.
void makeSmallModule(const fs::path& library, const std::string& name) {
  const fs::path data = library / dataPathOf(name);
  fs::create_directories(data);
  writeText(library / "mods.d" / (name + ".conf"),
            "[" + name + "]\nDataPath=./" + dataPathOf(name) + "/\nKind=plain\n");
  writeText(data / "text.dat", std::string(700, 't') + name);
  writeText(data / "text.idx", name + std::string(60, 'i'));
}

// A folder holding template/ (the card before the run) and download/ (what
// the download program brings), and for each run device/ and desk/.
struct Scaling {
  fs::path folder;
  std::string added;    // the one module that the run checks on the device
  std::string checked;  // a file of it
};

Scaling modulesScenario(int modules) {
  return {setting().work / ("scale-modules-" + std::to_string(modules)),
          numbered("added", modules > 0 ? modules - 1 : 0), "text.dat"};
}

Scaling filesScenario(int files) {
  return {setting().work / ("scale-files-" + std::to_string(files)), "many",
          numbered("part", files > 0 ? files - 1 : 0) + ".dat"};
}

void prepareModules(int modules) {
  const Scaling scenario = modulesScenario(modules);
  if (fs::exists(scenario.folder)) return;
  fs::create_directories(scenario.folder / "template" / card / "mods.d");
  fs::create_directories(scenario.folder / "download" / "mods.d");
  // With none, the run that adds nothing, to a card of one module: a run
  // that leaves the working library empty ends at its box.
  makeSmallModule(scenario.folder / "template" / card, numbered("held", 0));
  for (int i = 0; i < modules; ++i) {
    if (i > 0) makeSmallModule(scenario.folder / "template" / card, numbered("held", i));
    makeSmallModule(scenario.folder / "download", numbered("added", i));
  }
}

void prepareFiles(int files) {
  const Scaling scenario = filesScenario(files);
  if (fs::exists(scenario.folder)) return;
  fs::create_directories(scenario.folder / "template" / card / "mods.d");
  for (int i = 0; i < modulesBesideTheLargeOne; ++i)
    makeSmallModule(scenario.folder / "template" / card, numbered("held", i));
  const fs::path download = scenario.folder / "download";
  fs::create_directories(download / "mods.d");
  // The run that adds nothing.
  if (files == 0) return;
  fs::create_directories(download / dataPathOf("many"));
  writeText(download / "mods.d" / "many.conf",
            "[many]\nDataPath=./" + dataPathOf("many") + "/\nKind=plain\n");
  for (int i = 0; i < files; ++i)
    writeText(download / dataPathOf("many") / (numbered("part", i) + ".dat"),
              std::string(300, 'p') + std::to_string(i));
}

void reset(const Scaling& scenario) {
  // The download stand-in links what it brings into the working library.
  resetWholeRun(scenario.folder, "#!/bin/sh\nset -e\ncp -rl '" +
                                     (scenario.folder / "download").string() + "/.' .\n");
}

double cpuSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One run of the tool: the processor time that it and the download stand-in
// it starts used, start-up and all. A run's time from the press of its button
// to its exit holds waits for the X server that its work fills in, so the
// time of a run that adds nothing is no part of a longer one.
double toolRun(const Scaling& scenario, long& peakRssKib) {
  reset(scenario);
  setenv(deviceFolderVariable, (scenario.folder / "device").c_str(), 1);
  const pid_t tool = start({"timeout", "300", setting().tool.string()}, scenario.folder / "desk");
  require(run({"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name",
               windowTitle}) == 0,
          "the window did not show");
  require(run({"xdotool", "search", "--onlyvisible", "--name", windowTitle, "mousemove", "--window",
               "%1", "90", "40", "click", "1"}) == 0,
          "cannot press the button");
  rusage usage{};
  const int status = finish(tool, &usage);
  require(status == 0, "the tool's run ended with status " + std::to_string(status));
  const fs::path sent =
      scenario.folder / "device" / card / dataPathOf(scenario.added) / scenario.checked;
  require(fs::exists(scenario.folder / "download" / dataPathOf(scenario.added)) == fs::exists(sent),
          scenario.added + " did not arrive");
  require(!fs::exists(scenario.folder / "desk" / "mods.d"), "the working library was left behind");
  peakRssKib = usage.ru_maxrss;
  return cpuSeconds(usage);
}

void scaledModules(benchmark::State& state) {
  require(std::getenv("DISPLAY") != nullptr, "whole runs need an X server in DISPLAY");
  prepareModules(static_cast<int>(state.range(0)));
  const Scaling scenario = modulesScenario(static_cast<int>(state.range(0)));
  long peak = 0;
  for (auto _ : state) state.SetIterationTime(toolRun(scenario, peak));
  state.counters["units"] = static_cast<double>(state.range(0));
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}

void scaledFiles(benchmark::State& state) {
  require(std::getenv("DISPLAY") != nullptr, "whole runs need an X server in DISPLAY");
  prepareFiles(static_cast<int>(state.range(0)));
  const Scaling scenario = filesScenario(static_cast<int>(state.range(0)));
  long peak = 0;
  for (auto _ : state) state.SetIterationTime(toolRun(scenario, peak));
  state.counters["units"] = static_cast<double>(state.range(0));
  state.counters["peak_rss_kib"] = static_cast<double>(peak);
}

// cp -r of what the download brings into a copy of the card.
void copyScaled(benchmark::State& state, bool modules) {
  const int size = static_cast<int>(state.range(0));
  if (modules)
    prepareModules(size);
  else
    prepareFiles(size);
  const Scaling scenario = modules ? modulesScenario(size) : filesScenario(size);
  for (auto _ : state) {
    reset(scenario);
    rusage usage{};
    require(finish(start({"cp", "-r", (scenario.folder / "download").string() + "/.",
                          (scenario.folder / "device" / card).string()}),
                   &usage) == 0,
            "cp -r failed");
    state.SetIterationTime(cpuSeconds(usage));
  }
  state.counters["units"] = size;
}

void moduleSizes(benchmark::internal::Benchmark* family) {
  for (int size : {0, 200, 2000, 8000}) family->Arg(size);
}

void fileSizes(benchmark::internal::Benchmark* family) {
  for (int size : {0, 200, 2000, 20000}) family->Arg(size);
}

void nineRunsEach(benchmark::internal::Benchmark* family) {
  family->UseManualTime()->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond);
}

BENCHMARK(scaledModules)->Name("scale/modules")->Apply(moduleSizes)->Apply(nineRunsEach);
BENCHMARK(scaledFiles)->Name("scale/files")->Apply(fileSizes)->Apply(nineRunsEach);
BENCHMARK_CAPTURE(copyScaled, modules, true)
    ->Name("scale/cp-modules")
    ->Apply(moduleSizes)
    ->Apply(nineRunsEach);
BENCHMARK_CAPTURE(copyScaled, files, false)
    ->Name("scale/cp-files")
    ->Apply(fileSizes)
    ->Apply(nineRunsEach);

}  // namespace

}  // namespace zm::bench
