// Runs every benchmark, each repeated and interleaved with its baseline,
// then prints one table of the ratios of their medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "tests/support/ErrorBoxOnStderr.h"

namespace {

using Figure = std::optional<double>;

// The console report as usual, keeping each benchmark's medians aside.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  explicit MedianKeeper(OutputOptions options) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Single repetitions and other aggregates, such as the mean, pass through here too. A
      // benchmark run without repetitions has no median, so its rows say "not run".
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      // The slash is there even without arguments: upload/tool with argument 16 is kept as
      // "upload/tool/16", library/tool as "library/tool/".
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      // This is in the benchmark's own time unit, so only medians of the same unit may be divided.
      medians[name] = run.GetAdjustedRealTime();
      // Counters share the map with the times and are told apart by the colon, as in
      // "walk/tool/2000:entries".
      for (const auto& [counter, value] : run.counters) medians[name + ":" + counter] = value;
    }
  }

  // The median kept under `name`; none when that benchmark did not run.
  Figure operator[](const std::string& name) const {
    // The map's own operator[] would insert a zero for a missing name; find keeps absent apart
    // from zero.
    const auto found = medians.find(name);
    return found == medians.end() ? Figure() : Figure(found->second);
  }

 private:
  std::map<std::string, double> medians;
};

// An absent figure, or a baseline of zero or less, gives no ratio, and that absence passes through
// nested calls until row prints "not run".
Figure ratio(Figure tool, Figure baseline) {
  if (!tool || !baseline || *baseline <= 0) return {};
  return *tool / *baseline;
}

void row(const std::string& figure, Figure value, const char* unit, const char* target,
         double limit) {
  if (!value) {
    std::printf("%-48s %12s\n", figure.c_str(), "not run");
    return;
  }
  std::printf("%-48s %8.2f %-3s %-10s %s\n", figure.c_str(), *value, unit, target,
              limit <= 0        ? ""
              : *value <= limit ? "met"
                                : "MISSED");
}

void printTable(const MedianKeeper& median) {
  std::printf("\n%-48s %12s %-10s\n", "figure (medians, all from this run)", "value", "target");
  // Names and sizes must match what the benchmarks register; a mismatch raises no error and only
  // prints "not run".
  for (const std::string size : {"1", "16", "64", "256"})
    row("upload " + size + " MiB: tool / cp -r",
        ratio(median["upload/tool/" + size], median["upload/cp/" + size]), "x", "<= 1.25", 1.25);
  const std::string trees[] = {"2000", "20000", "100000"};
  for (const std::string& size : trees)
    row("walk " + size + " dirs: tool / find -type f",
        ratio(median["walk/tool/" + size], median["walk/find/" + size]), "x", "<= 1.50", 1.5);
  // Cost per entry in the largest tree over that in the smallest: 1 is linear.
  for (const std::string walker : {"tool", "find"}) {
    const std::string name = "walk/" + walker + "/";
    // For example, 4 ms over 2000 entries is 0.002 and 220 ms over 100000 entries is 0.0022, which
    // makes the row 1.10.
    const Figure small = ratio(median[name + trees[0]], median[name + trees[0] + ":entries"]);
    const Figure large = ratio(median[name + trees[2]], median[name + trees[2] + ":entries"]);
    row("walk cost per entry, 100000 / 2000 dirs: " + walker, ratio(large, small), "x",
        walker == "tool" ? "<= 1.25" : "", walker == "tool" ? 1.25 : 0);
  }
  const Figure small = median["memory/tool/1:peak_rss_kib"];
  const Figure large = median["memory/tool/256:peak_rss_kib"];
  row("peak RSS, largest module 256 MiB - 1 MiB",
      small && large ? Figure((*large - *small) / 1024) : Figure(), "MiB", "<= 1", 1);
  row("peak RSS, largest module 256 MiB / 1 MiB", ratio(large, small), "x", "", 0);
  row("whole run, 50 modules: tool / cp+rm script",
      ratio(median["library/tool/"], median["library/script/"]), "x", "", 0);
  // Cost of each module and file beyond the run that adds nothing, at each
  // size over that at the smallest: 1 is linear.
  const std::pair<std::string, std::vector<std::string>> scalings[] = {
      {"modules", {"200", "2000", "8000"}}, {"files", {"200", "2000", "20000"}}};
  for (const auto& [unit, sizes] : scalings) {
    for (const std::string who : {"tool", "cp"}) {
      const std::string name = who == "tool" ? "scale/" + unit + "/" : "scale/cp-" + unit + "/";
      // The run of size 0 holds the fixed cost, so it is subtracted before dividing. With 100 ms
      // for nothing, 500 ms for 200 units is 2 ms each and 4300 ms for 2000 is 2.1 ms each, a
      // ratio of 1.05.
      const auto perUnit = [&](const std::string& size) {
        const Figure total = median[name + size];
        const Figure nothing = median[name + "0"];
        return total && nothing ? ratio(Figure(*total - *nothing), median[name + size + ":units"])
                                : Figure();
      };
      for (std::size_t i = 1; i < sizes.size(); ++i) {
        // Only the tool at its largest size is held to a target; the other rows are for
        // comparison.
        const bool target = who == "tool" && i + 1 == sizes.size();
        row("cost per " + unit.substr(0, unit.size() - 1) + ", " + sizes[i] + " / " + sizes[0] +
                " " + unit + ": " + (who == "tool" ? "whole run" : "cp -r"),
            ratio(perUnit(sizes[i]), perUnit(sizes[0])), "x", target ? "<= 1.15" : "",
            target ? 1.15 : 0);
      }
    }
    // Peak RSS beyond the run at the smallest size, per module or file more.
    const std::string name = "scale/" + unit + "/";
    const Figure small = median[name + sizes[0] + ":peak_rss_kib"];
    const Figure large = median[name + sizes[2] + ":peak_rss_kib"];
    const double limit = unit == "modules" ? 2 : 1;
    // For modules the divisor is 8000 - 200 = 7800, so a growth of 11700 KiB shows as 1.50 KiB
    // each, within the limit of 2.
    row("peak RSS per " + unit.substr(0, unit.size() - 1) + ", " + sizes[2] + " against " +
            sizes[0] + " " + unit,
        small && large ? Figure((*large - *small) / (std::stod(sizes[2]) - std::stod(sizes[0])))
                       : Figure(),
        "KiB", unit == "modules" ? "<= 2" : "<= 1", limit);
    for (const std::string& size : sizes)
      row("peak RSS, " + size + " " + unit,
          median[name + size + ":peak_rss_kib"]
              ? Figure(*median[name + size + ":peak_rss_kib"] / 1024)
              : Figure(),
          "MiB", "", 0);
  }
  // Each kind of device call beside the fewest the run's sequence needs.
  const std::pair<std::string, std::string> counted[] = {
      {"update", "update of one module of 2000 files"}, {"nothing", "nothing changed, 50 modules"}};
  for (const auto& [run, title] : counted) {
    std::printf("\ncalls to the device, %s          made  fewest\n", title.c_str());
    for (const std::string kind :
         {"list", "free", "open", "read", "create", "write", "close", "delete", "mkdir", "rmdir"}) {
      // Nothing stands between slash and colon, as for any benchmark without arguments:
      // "calls/update/:list" beside "calls/update/:list_fewest".
      const Figure made = median["calls/" + run + "/:" + kind];
      const Figure fewest = median["calls/" + run + "/:" + kind + "_fewest"];
      if (!made || !fewest) {
        std::printf("  %-8s %12s\n", kind.c_str(), "not run");
        continue;
      }
      std::printf("  %-8s %8.0f %7.0f  %s\n", kind.c_str(), *made, *fewest,
                  *made <= *fewest ? "" : "ABOVE");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  zm::ErrorBoxOnStderr box;
  // This takes the library's own options out of argv, so the count below sees only the program
  // name and the two paths.
  benchmark::Initialize(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WORK-FOLDER PROGRAM [benchmark options]\n", argv[0]);
    return 2;
  }
  // Both paths are made absolute before any benchmark runs, because benchmarks change the current
  // folder.
  zm::bench::setting().work = zm::bench::fs::absolute(argv[1]);
  zm::bench::setting().tool = zm::bench::fs::absolute(argv[2]);

  MedianKeeper medians(benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&medians);
  printTable(medians);
  benchmark::Shutdown();
  // A missed target shows only in the table; the exit status stays 0.
  return 0;
}
