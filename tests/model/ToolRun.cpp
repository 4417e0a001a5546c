// One run of the tool on a described device: the device folder written, the
// download program made, the run in a child process, the device read back.
#include "tests/model/ToolRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "platform/FolderDevice.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestWindow.h"

using namespace zm;

namespace fs = std::filesystem;
using runmodel::DeviceTree;
using runmodel::LocalChange;

// A folder's key is a prefix of the keys below it and sorts before them, so a directory is made
// before anything is written into it.
void writeDeviceFolder(const DeviceTree& tree, const fs::path& folder) {
  fs::create_directories(folder);
  for (const auto& [key, entry] : tree.entries()) {
    const fs::path path = folder / fs::u8path(entry.path);
    if (entry.directory)
      fs::create_directories(path);
    else
      writeFile(path, entry.content);
  }
}

namespace {

// The order is the one in which the file system lists the folders, so it has to be read from the
// disk; the tree, sorted by folded path, cannot supply it.
void walk(const fs::path& top, const fs::path& folder, std::vector<std::string>& order) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // `is_directory` follows links, so a link to a folder has to be ruled out separately, or the
    // walk could leave the device or go in circles.
    if (!entry.is_directory() || entry.is_symlink()) continue;
    if (runmodel::folded(entry.path().filename().string()) == "MODS.D") {
      // The top relative to itself is ".", which the model spells "".
      const std::string library = folder.lexically_relative(top).generic_string();
      order.push_back(library == "." ? std::string() : library);
    }
    walk(top, entry.path(), order);
  }
}

// Quotes for the shell: a quote in the text closes the string, adds an escaped quote and opens it
// again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// The shell commands that make the changes in their order, each run of
// writes copied in at once from a staged folder of its own under `stage`.
std::string commandsOf(const std::vector<LocalChange>& changes, const std::string& stage) {
  std::string script;
  std::string removals;
  int batch = 0;
  bool staging = false;
  for (const LocalChange& change : changes) {
    if (change.kind == LocalChange::removeFile) {
      if (staging) script += "cp -R ../" + stage + "/" + std::to_string(batch) + "/. ..\n";
      staging = false;
      removals += " " + quoted(change.path);
      continue;
    }
    if (!removals.empty()) script += "rm -f" + removals + "\n";
    removals.clear();
    if (!staging) ++batch;
    staging = true;
    const fs::path staged = fs::path(stage) / std::to_string(batch) /
                            (fs::path("desk") / change.path).lexically_normal();
    if (change.kind == LocalChange::writeFile)
      writeFile(staged, change.content);
    else
      fs::create_directories(staged);
  }
  if (staging) script += "cp -R ../" + stage + "/" + std::to_string(batch) + "/. ..\n";
  if (!removals.empty()) script += "rm -f" + removals + "\n";
  return script;
}

// The download program: the first run of it that comes to its end makes the
// download's changes; every later run makes the second download's.
void writeDownloader(const runmodel::Case& run) {
  const std::string script = "#!/bin/sh\nset -e\nif [ -e ../changed ]; then\n" +
                             commandsOf(run.secondDownload, "stage2") + "exit 0\nfi\n" +
                             commandsOf(run.download, "stage") + ": > ../changed\n";
  writeFile("desk/InstallManager.exe", script);
  chmod("desk/InstallManager.exe", 0755);
}

// The disk tells case apart and the tree does not: a second spelling is noted before it merges
// into the first one's entry.
DeviceTree readDeviceFolder(const fs::path& folder, std::vector<std::string>& spelledTwice) {
  DeviceTree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().lexically_relative(folder).generic_string();
    if (tree.find(path) != nullptr) spelledTwice.push_back(path);
    if (entry.is_directory())
      tree.makeDirectories(path);
    else
      tree.putFile(path, readFile(entry.path()));
  }
  return tree;
}

// A short content as a C++ literal would write it, a longer one by its size.
std::string shown(const std::string& content) {
  if (content.size() > 60) return "<" + std::to_string(content.size()) + " bytes>";
  std::string text = "\"";
  for (char c : content) {
    // A plain char may be negative, which would break the range test and the digit index below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\\' || c == '"') {
      text += std::string("\\") + c;
    } else if (byte < ' ' || byte > '~') {
      static const char digits[] = "0123456789abcdef";
      text += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// The hash tells apart long contents of equal size, which `shown` prints alike. The keys are
// folded, so a difference in case alone does not count.
std::map<std::string, std::string> summaryOf(const DeviceTree& tree) {
  std::map<std::string, std::string> summary;
  for (const auto& [key, entry] : tree.entries())
    summary[key] = entry.directory ? "directory"
                                   : "file " + shown(entry.content) + " " +
                                         std::to_string(std::hash<std::string>()(entry.content));
  return summary;
}

}  // namespace

std::vector<std::string> libraryOrderOf(const fs::path& folder) {
  std::vector<std::string> order;
  walk(folder, folder, order);
  return order;
}

namespace {

// A start of the tool in the desktop folder: its exit status, and what it
// wrote to stderr in `output`. In the first start of a case with a cut, the
// call `cutAt` of either side fails, or the tool is killed there (once the
// download program, if it is running, has ended: the user closes it), its
// device writes not yet on disk lost; in that of a case with an unreadable
// folder, the desktop cannot list that folder.
// The start itself, in the child process that EXPECT_EXIT makes.
void startHere(const runmodel::Case& run, bool first, const char* output) {
  std::freopen(output, "w", stderr);
  std::optional<FaultyLocalServices> local;
  std::optional<FaultyDevice> device;
  if (first && !run.unreadable.empty()) {
    local.emplace();
    local->lockFolder(run.unreadable);
  }
  int calls = 0;
  if (first && run.cutAt > 0) {
    const auto hook = [&calls, &run] {
      if (++calls != run.cutAt) return false;
      if (!run.killed) return true;
      while (waitpid(-1, nullptr, 0) > 0) {
      }
      std::_Exit(9);
    };
    if (!local) local.emplace();
    device.emplace();
    local->onEachCall(hook);
    device->onEachCall(hook);
  }
  testWindow().onCmdInstall(nullptr, 0, nullptr);
}

int startTool(const runmodel::Case& run, bool first, const char* output) {
  int status = 0;
  EXPECT_EXIT(
      startHere(run, first, output),
      [&status](int end) {
        status = WIFEXITED(end) ? WEXITSTATUS(end) : -WTERMSIG(end);
        return true;
      },
      "");
  return status;
}

}  // namespace

// How the record of a run the next start is to finish begins.
const std::string recordOfARunToFinish = "ZMInstallMGR record: the download program started\n";

ToolRun runTool(const runmodel::Case& run, std::vector<std::string>& libraryOrder) {
  const fs::path here = fs::current_path();
  writeDeviceFolder(run.device, "dev");
  libraryOrder = libraryOrderOf("dev");
  fs::create_directory("desk");
  writeDownloader(run);

  ToolRun result;
  setenv(deviceFolderVariable, (here / "dev").c_str(), 1);
  fs::current_path("desk");
  // Names beyond ASCII travel in a locale that holds them.
  EXPECT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  if (run.cutAt > 0 || !run.unreadable.empty()) {
    result.startedTwice = true;
    result.firstStatus = startTool(run, true, "../first-output.txt");
    std::vector<std::string> spelledTwice;
    result.afterFirst = readDeviceFolder(here / "dev", spelledTwice);
    result.libraryOrderAfterFirst = libraryOrderOf(here / "dev");
    result.runLeftToFinish =
        readFile("modules/ZMInstallMGR.record").rfind(recordOfARunToFinish, 0) == 0;
    if (run.anotherDevice) {
      fs::remove_all(here / "dev");
      writeDeviceFolder(run.device, here / "dev");
    }
  }
  result.changedBefore = fs::exists("../changed");
  result.status = startTool(run, false, "../output.txt");
  std::setlocale(LC_ALL, "C");
  fs::current_path(here);
  unsetenv(deviceFolderVariable);

  result.device = readDeviceFolder("dev", result.spelledTwice);
  result.output = readFile("output.txt");
  if (result.startedTwice) result.firstOutput = readFile("first-output.txt");
  result.workingLibraryLeft = fs::exists("desk/mods.d") || fs::exists("desk/modules");
  return result;
}

std::string differences(const runmodel::Outcome& expected, const ToolRun& actual) {
  std::ostringstream out;
  if (actual.status != expected.status)
    out << "exit status " << actual.status << ", expected " << expected.status << "\n";
  for (const std::string& path : actual.spelledTwice)
    out << "spelled twice on the device: " << path << "\n";
  if (actual.status == 0 && actual.workingLibraryLeft)
    out << "the working library is left after a complete run\n";

  const std::map<std::string, std::string> want = summaryOf(expected.device);
  std::map<std::string, std::string> got = summaryOf(actual.device);
  // The mark of a run that ended in a box, where the run writes it, holding an id.
  const auto mark = got.find(runmodel::folded(expected.runMark));
  if (expected.markMayStay && mark != got.end() && want.count(mark->first) == 0) {
    const std::string& content = actual.device.find(expected.runMark)->content;
    if (content.size() == 32 && content.find_first_not_of("0123456789abcdef") == std::string::npos)
      got.erase(mark);
  }
  // A folder that may stay empty may also hold only such folders: the
  // deepest go first.
  std::vector<std::string> mayStayEmpty(expected.mayStayEmpty.begin(), expected.mayStayEmpty.end());
  std::sort(mayStayEmpty.begin(), mayStayEmpty.end(),
            [](const std::string& a, const std::string& b) {
              return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
            });
  for (const std::string& folder : mayStayEmpty) {
    const auto inside = got.lower_bound(folder + "/");
    const bool empty =
        inside == got.end() || inside->first.compare(0, folder.size() + 1, folder + "/") != 0;
    const auto entry = got.find(folder);
    if (entry != got.end() && entry->second == "directory" && empty && want.count(folder) == 0)
      got.erase(entry);
  }
  for (const auto& [path, what] : want) {
    const auto found = got.find(path);
    if (found == got.end())
      out << "missing: " << expected.device.find(path)->path << " (" << what << ")\n";
    else if (found->second != what)
      out << "differs: " << expected.device.find(path)->path << ": " << found->second
          << ", expected " << what << "\n";
  }
  for (const auto& [path, what] : got)
    if (want.count(path) == 0)
      out << "unexpected: " << actual.device.find(path)->path << " (" << what << ")\n";
  if (!out.str().empty() && actual.startedTwice)
    out << "the first start ended with " << actual.firstStatus << " and wrote:\n"
        << actual.firstOutput;
  if (!out.str().empty() && !actual.output.empty()) out << "the run wrote:\n" << actual.output;
  return out.str();
}

namespace {

void describeChange(std::ostream& out, const LocalChange& change) {
  switch (change.kind) {
    case LocalChange::removeFile:
      out << "  rm " << change.path << "\n";
      break;
    case LocalChange::writeFile:
      out << "  write " << change.path << ": " << shown(change.content) << "\n";
      break;
    case LocalChange::makeDirectory:
      out << "  mkdir " << change.path << "\n";
      break;
  }
}

}  // namespace

std::string describe(const runmodel::Case& run) {
  std::ostringstream out;
  out << "device:\n";
  for (const auto& [key, entry] : run.device.entries()) {
    if (!entry.directory)
      out << "  " << entry.path << ": " << shown(entry.content) << "\n";
    else if (run.device.children(entry.path).empty())
      out << "  " << entry.path << "/\n";
  }
  if (run.cutAt > 0)
    out << "the first start " << (run.killed ? "is killed" : "fails") << " at call " << run.cutAt
        << "\n";
  if (!run.unreadable.empty())
    out << "the first start cannot list " << run.unreadable << ", the data folder of "
        << run.unreadableModule << "\n";
  out << "download:\n";
  for (const LocalChange& change : run.download) describeChange(out, change);
  if (!run.secondDownload.empty()) out << "the second start's download:\n";
  for (const LocalChange& change : run.secondDownload) describeChange(out, change);
  return out.str();
}
