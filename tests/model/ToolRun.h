#pragma once

// Runs the tool's install procedure once on a described device, in a child
// process, against the folder device, with a download program that makes
// the described changes, and reads back what it left.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/model/RunModel.h"

struct ToolRun {
  runmodel::DeviceTree device;
  // Paths the device folder holds twice, in spellings that differ only in case.
  std::vector<std::string> spelledTwice;
  int status = 0;
  std::string output;  // what the run wrote to stderr: its error box, if any
  // With a cut or an unreadable folder: how the first start ended, and what
  // it wrote.
  bool startedTwice = false;
  int firstStatus = 0;
  std::string firstOutput;
  // The device as the first start left it.
  runmodel::DeviceTree afterFirst;
  // The order of its libraries then, as libraryOrderOf gives it.
  std::vector<std::string> libraryOrderAfterFirst;
  // True when the download program of the first start had made the changes.
  bool changedBefore = false;
  bool workingLibraryLeft = false;
  // True when the first start left the record of a run to finish.
  bool runLeftToFinish = false;
};

// Puts the tree into `folder` as the device's files.
void writeDeviceFolder(const runmodel::DeviceTree& tree, const std::filesystem::path& folder);

// The folder of each library in `folder` ("" for the top), in the order a
// walk from the top meets their mods.d, listing each folder as the device does.
std::vector<std::string> libraryOrderOf(const std::filesystem::path& folder);

// Runs the case in the current directory, which must be empty; `libraryOrder`
// receives the order of the device's libraries before the run. A case with
// a cut or an unreadable folder runs twice, and the second start is what the
// result tells.
ToolRun runTool(const runmodel::Case& run, std::vector<std::string>& libraryOrder);

// Where the device left by the run differs from the expected one, one line
// each; empty when they agree. Names compare without regard to case, files
// byte for byte.
std::string differences(const runmodel::Outcome& expected, const ToolRun& actual);

// A description of a case for a failure message: the device's files with
// their contents, and the download's changes.
std::string describe(const runmodel::Case& run);
