// Whole runs of the install procedure on generated devices and downloads,
// each checked against what the run model says it must leave. Running it:
// README.md, "Checking runs against the model".

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "tests/model/Generators.h"
#include "tests/model/ToolRun.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"

using namespace zm;

namespace runplan {
// How RapidCheck shows a failing plan: as the case it stands for.
void showValue(const Plan& plan, std::ostream& out) { out << "\n" << describe(caseOf(plan)); }
}  // namespace runplan

namespace {

// The module's configuration files on the device, in each library's mods.d,
// with their contents.
std::map<std::string, std::string> configurationsOf(const runmodel::DeviceTree& device,
                                                    const std::string& conf) {
  std::map<std::string, std::string> found;
  const std::string name = "MODS.D/" + runmodel::folded(conf);
  for (const auto& [key, entry] : device.entries())
    if (!entry.directory && key.size() >= name.size() &&
        key.compare(key.size() - name.size(), name.size(), name) == 0)
      found[key] = entry.content;
  return found;
}

// A first start that cannot list a module's data folder ends with that
// module's box, nothing of it sent; the next start, with the folder
// readable, ends as one run. A device folder that holds nothing is refused
// before any of that.
std::string unreadableFirstStart(const runmodel::Case& run, const ToolRun& actual) {
  if (run.unreadable.empty() || run.device.entries().empty()) return {};
  std::string found;
  if (actual.firstStatus != errorExitStatus ||
      !std::regex_search(actual.firstOutput, std::regex(boxOnStderr(boxes::cannotReadModule))))
    found += "the first start ended with " + std::to_string(actual.firstStatus) + " and wrote:\n" +
             actual.firstOutput;
  if (configurationsOf(actual.afterFirst, run.unreadableModule) !=
      configurationsOf(run.device, run.unreadableModule))
    found += "the first start sent " + run.unreadableModule + "\n";
  return found;
}

RC_GTEST_PROP(RunModel, TheDeviceEndsAsTheModelSays, ()) {
  runmodel::Case run = runplan::caseOf(*runplan::plans());
  run.secondDownload.clear();
  InTempDir here;
  std::vector<std::string> order;
  const ToolRun actual = runTool(run, order);
  const runmodel::Outcome expected = runmodel::expectedRun(run, order);
  RC_TAG(order.size(), expected.status, !run.unreadable.empty());
  const std::string found = unreadableFirstStart(run, actual) + differences(expected, actual);
  if (!found.empty()) RC_FAIL(found);
}

// True when the device holds no configuration file in any of its libraries.
bool holdsNoModule(const runmodel::DeviceTree& device) {
  for (const auto& [key, entry] : device.entries()) {
    const std::string path = runmodel::folded(entry.path);
    if (!entry.directory && path.find("MODS.D/") != std::string::npos && path.size() > 5 &&
        path.compare(path.size() - 5, 5, ".CONF") == 0)
      return false;
  }
  return true;
}

// The files the first start put on the device that the second must take
// away again: a module it had begun to send, or had sent, that the second
// start's download program removes.
bool firstStartLeftFilesToRemove(const runmodel::Case& run, const ToolRun& actual,
                                 const runmodel::Outcome& expected) {
  if (run.secondDownload.empty()) return false;
  for (const auto& [key, entry] : actual.afterFirst.entries())
    if (!entry.directory && run.device.find(entry.path) == nullptr &&
        expected.device.find(entry.path) == nullptr)
      return true;
  return false;
}

// A first start that breaks off at any call of either side, by a failure or
// a kill, and a second start after it: the device ends as one run without
// the break leaves it, and nothing of the user's is lost. The second start's
// download program may remove a module the first had moved or added: it goes
// from every folder of it, as if one run's download had made both changes.
RC_GTEST_PROP(RunModel, ASecondStartAfterABreakEndsAsOneRun, ()) {
  runmodel::Case run = runplan::caseOf(*runplan::plans());
  run.unreadable.clear();
  run.cutAt = *rc::gen::inRange(1, 400);
  run.killed = *rc::gen::arbitrary<bool>();
  InTempDir here;
  std::vector<std::string> order;
  const ToolRun actual = runTool(run, order);
  // The second start's download program makes its own changes only after
  // the first start's had made theirs.
  if (!actual.changedBefore) run.secondDownload.clear();
  runmodel::Outcome expected = runmodel::expectedRun(run, order);
  // A first start that had sent every module, and perhaps ended complete (a
  // failure it passed over was one of the deletions a removal makes as best
  // it can), leaves no run to finish: the second start's own changes make a
  // run of their own on the device as the first left it, but for the mark.
  if (actual.changedBefore && !actual.runLeftToFinish && !run.secondDownload.empty()) {
    runmodel::Case second;
    second.device = actual.afterFirst;
    const std::string firstMark = expected.runMark;
    second.device.remove(firstMark);
    second.download = run.secondDownload;
    expected = runmodel::expectedRun(second, actual.libraryOrderAfterFirst);
    // A mark the first start could not delete, in a library the second
    // start does not write to, is no business of the second start's: it
    // stays as the first left it.
    const runmodel::DeviceTree::Entry* left = actual.afterFirst.find(firstMark);
    if (left != nullptr && runmodel::folded(firstMark) != runmodel::folded(expected.runMark))
      expected.device.putFile(firstMark, left->content);
  } else if (!run.killed && actual.firstStatus == 0) {
    // Without changes of its own the second start changes nothing.
    expected.device = actual.afterFirst;
    expected.mayStayEmpty.clear();
  }
  // A start that changes nothing on a device without a module ends with the
  // box of a working library without one, or completes when the one left
  // behind still holds a module the device could not take: its status tells
  // nothing, its device all.
  if (actual.changedBefore && expected.status == 0 && holdsNoModule(expected.device)) {
    expected.status = actual.status;
    expected.markMayStay = actual.status != 0;
  }
  RC_TAG(run.killed, expected.status);
  RC_CLASSIFY(!run.secondDownload.empty(), "removals at the second start");
  RC_CLASSIFY(firstStartLeftFilesToRemove(run, actual, expected),
              "files of the first start removed at the second");
  const std::string found = differences(expected, actual);
  if (!found.empty()) RC_FAIL(found + describe(run));
}

// The same first start, and a second start on the household's other
// handheld, of the same layout, as the first was before: when the first
// left a run to finish, the second changes nothing on that device and ends
// with the box that says so; otherwise the download reaches it only when
// the first start broke off before its download program ended.
RC_GTEST_PROP(RunModel, ASecondStartOnAnotherDeviceChangesNothingOnIt, ()) {
  runmodel::Case run = runplan::caseOf(*runplan::plans());
  run.secondDownload.clear();
  run.cutAt = *rc::gen::inRange(1, 400);
  run.killed = *rc::gen::arbitrary<bool>();
  run.anotherDevice = true;
  InTempDir here;
  std::vector<std::string> order;
  const ToolRun actual = runTool(run, order);
  runmodel::Outcome expected = runmodel::expectedRun(run, order);
  if (actual.runLeftToFinish) {
    expected.device = run.device;
    expected.status = errorExitStatus;
    expected.mayStayEmpty.clear();
    expected.markMayStay = false;
    RC_ASSERT(actual.output.find(boxes::anotherDevice.message) != std::string::npos);
  } else if (actual.changedBefore) {
    // The first start made the download and got past sending it: the
    // second is a run whose download changes nothing, on a device that
    // never had it.
    expected.device = run.device;
    expected.mayStayEmpty.clear();
    expected.status = holdsNoModule(run.device) ? actual.status : 0;
    expected.markMayStay = expected.status != 0;
  }
  RC_TAG(actual.runLeftToFinish, expected.status);
  const std::string found = differences(expected, actual);
  if (!found.empty()) RC_FAIL(found + describe(run));
}

}  // namespace
