// The smallest cases the run model's property found where the tool and the
// model disagreed, each a row of its own now that they agree.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/model/RunModel.h"
#include "tests/model/ToolRun.h"
#include "tests/support/TestSupport.h"

namespace {

using runmodel::LocalChange;

struct Found {
  const char* name;
  // The device's files; a path ending in "/" is an empty folder.
  std::vector<std::pair<std::string, std::string>> device;
  std::vector<LocalChange> download;
};

void PrintTo(const Found& found, std::ostream* out) { *out << found.name; }

LocalChange rm(const std::string& path) { return {LocalChange::removeFile, path, {}}; }
LocalChange write(const std::string& path, const std::string& content) {
  return {LocalChange::writeFile, path, content};
}

class FoundByTheModel : public ::testing::TestWithParam<Found> {};

TEST_P(FoundByTheModel, TheDeviceEndsAsTheModelSays) {
  runmodel::Case run;
  for (const auto& [path, content] : GetParam().device) {
    if (path.back() == '/')
      run.device.makeDirectories(path.substr(0, path.size() - 1));
    else
      run.device.putFile(path, content);
  }
  run.download = GetParam().download;
  InTempDir here;
  std::vector<std::string> order;
  const ToolRun actual = runTool(run, order);
  const std::string found = differences(runmodel::expectedRun(run, order), actual);
  EXPECT_TRUE(found.empty()) << found << describe(run);
}

const std::string a = "[a]\nDataPath=./modules/texts/a/\n";

INSTANTIATE_TEST_SUITE_P(
    Rows, FoundByTheModel,
    ::testing::Values(
        Found{"UpdateInTheFirstOfTwoLibraries",
              {{"mods.d/a.conf", a}, {"Storage Card/mods.d/b.conf", "DataPath=./modules/b/\n"}},
              {write("mods.d/a.conf", a + "Version=2\n"), write("modules/texts/a/a.dat", "new")}},
        Found{"UpdateWithACaseChangeInTheFirstOfTwoLibraries",
              {{"mods.d/a.conf", a}, {"Storage Card/mods.d/b.conf", "DataPath=./modules/b/\n"}},
              {rm("mods.d/a.conf"), write("mods.d/A.conf", a + "Version=2\n"),
               write("modules/texts/a/a.dat", "new")}}),
    [](const ::testing::TestParamInfo<Found>& info) { return std::string(info.param.name); });

}  // namespace
