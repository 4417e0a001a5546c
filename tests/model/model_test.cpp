// Whole runs of the install procedure on generated devices and downloads,
// each checked against what the run model says it must leave. Running it:
// README.md, "Checking runs against the model".

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include "tests/model/Generators.h"
#include "tests/model/ToolRun.h"
#include "tests/support/TestSupport.h"

namespace runplan {
// How RapidCheck shows a failing plan: as the case it stands for.
void showValue(const Plan& plan, std::ostream& out) { out << "\n" << describe(caseOf(plan)); }
}  // namespace runplan

namespace {

RC_GTEST_PROP(RunModel, TheDeviceEndsAsTheModelSays, ()) {
  const runmodel::Case run = runplan::caseOf(*runplan::plans());
  InTempDir here;
  std::vector<std::string> order;
  const ToolRun actual = runTool(run, order);
  const runmodel::Outcome expected = runmodel::expectedRun(run, order);
  RC_TAG(order.size(), expected.status);
  const std::string found = differences(expected, actual);
  if (!found.empty()) RC_FAIL(found);
}

}  // namespace
