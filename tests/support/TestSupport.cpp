// Temporary folders, file helpers, box patterns and the connection as to a
// card, for every test program.
#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/FolderDevice.h"
#include "platform/Utf.h"
#include "transfer/layout.h"
#include "transfer/remedies.h"

namespace zm {

// Puts a backslash before each character that has a meaning in a regular expression: "a.b (c)"
// becomes "a\.b \(c\)".
std::string literalPattern(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

namespace {

// Made here, not by the code's own shownText, so that a box that leaves
// out a part of its text fails its test.
std::string boxPattern(const char* caption, const std::string& message, const char* remedy) {
  const std::string shown = message + "\n\n" + remedyText(remedy);
  // Caption C, message M and remedy R must appear as "C\nM\n\nR\n". The anchors are added after
  // the escaping, so they keep their meaning and no text before or after the box is let through.
  return "^" + literalPattern(std::string(caption) + "\n" + shown + "\n") + "$";
}

}  // namespace

std::string boxOnStderr(const Box& box) { return boxPattern(box.caption, box.message, box.remedy); }

std::string boxOnStderr(const BoxWithPart& box, const std::string& part) {
  return boxPattern(box.caption, box.message + part + box.after, box.remedy);
}

std::string boxWithNoteOnStderr(const Box& box, const std::string& note) {
  return boxPattern(box.caption, box.message + ("\n\n" + note), box.remedy);
}

std::u16string u16(const std::string& utf8Text) {
  std::u16string converted;
  utf8ToUtf16(utf8Text, converted);
  return converted;
}

std::string utf8(const std::u16string& text) {
  std::string converted;
  utf16ToUtf8(text, converted);
  return converted;
}

namespace {
const char* const testFolderVariable = "ZMTEST_FOLDER";
}  // namespace

bool InTempDir::inDeathTestChild = false;

InTempDir::InTempDir() : previous(std::filesystem::current_path()) {
  const char* parentFolder = std::getenv(testFolderVariable);
  // Both are needed: a first process has no business in a folder that an inherited variable may
  // name, and a child without the variable has no folder to join, so it makes its own.
  if (inDeathTestChild && parentFolder != nullptr) {
    dir = parentFolder;
    owner = false;
  } else {
    // A name of this process's own; creating it fails while another holds it.
    const std::string stem = "zmtest-" + std::to_string(getpid()) + "-";
    for (unsigned n = 0;; ++n) {
      dir = std::filesystem::temp_directory_path() / (stem + std::to_string(n));
      // False means the directory is already there, so the next number is tried: zmtest-123-0,
      // then zmtest-123-1. Other failures throw, which ends the loop.
      if (std::filesystem::create_directory(dir)) break;
    }
    // Set in the environment so that a child process started from here inherits the name.
    setenv(testFolderVariable, dir.string().c_str(), 1);
  }
  std::filesystem::current_path(dir);
}

InTempDir::~InTempDir() {
  // Left before anything is removed, so that the process doesn't stand in a deleted folder. A
  // child stops after this step, since the folder and the variable are its parent's.
  std::filesystem::current_path(previous);
  if (!owner) return;
  unsetenv(testFolderVariable);
  std::error_code ignored;
  // A folder left without owner permissions could not be emptied. Errors go to `ignored` here and
  // below, because a destructor must not throw.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(dir, ignored);
}

bool writeFile(const std::filesystem::path& path, const std::string& content) {
  // A bare file name has an empty parent path, for which there is no folder to make.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out);
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> treeOf(const std::filesystem::path& root) {
  std::vector<std::string> entries;
  if (!std::filesystem::exists(root)) return entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string relative = std::filesystem::relative(entry.path(), root).generic_string();
    // A link to a directory is listed without the "/", and the iterator doesn't descend into it.
    if (entry.is_directory() && !entry.is_symlink()) relative += "/";
    entries.push_back(relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::int32_t connectAsACard(DeviceAccess& device, DeviceInitRecord& record) {
  const char* folder = std::getenv(deviceFolderVariable);
  std::filesystem::path held;
  std::error_code error;
  // With the error code, a folder that can't be read gives false instead of throwing; then no file
  // is put there and `held` stays empty.
  if (folder != nullptr && std::filesystem::is_empty(folder, error) && !error) {
    held = std::filesystem::path(folder) / "card-inserted.txt";
    writeFile(held, "held while connecting");
  }
  device.nameLibraryFolders(libraryFolderNames());
  const std::int32_t status = device.deviceConnect(&record);
  // Runs whether or not the connection succeeded, but only for a file placed above. `status` is
  // already taken, so a failed removal doesn't change the result.
  if (!held.empty()) std::filesystem::remove(held, error);
  return status;
}

}  // namespace zm
