#pragma once

// What every test program shares: the exit status a box ends a run with,
// the pattern of a box on stderr, conversions to and from UTF-16, temporary
// folders, file helpers and the connection of a device to a card's folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DeviceAccess.h"
#include "transfer/boxes.h"

#ifdef _WIN32
#include "tests/support/posixenv.h"
#endif

namespace zm {

// What a parent sees of the exit(-1) that ends a run after its error box:
// the low byte on POSIX, the whole code on Windows.
#ifdef _WIN32
constexpr int errorExitStatus = -1;
#else
constexpr int errorExitStatus = 255;
#endif

// The Windows toolchain's C++ library cannot make symbolic links, so the
// tests about them are skipped there.
#ifdef _WIN32
constexpr bool symlinksAvailable = false;
#else
constexpr bool symlinksAvailable = true;
#endif

// A regular expression that matches exactly what the stand-in error box
// writes for `box`, with the run's `part` where it has one, or a note after
// its message: its caption, its message, then its remedy
// (tests/unit/remedies_test.cpp holds what the remedies are), and nothing
// still open.
std::string boxOnStderr(const Box& box);
std::string boxOnStderr(const BoxWithPart& box, const std::string& part);
std::string boxWithNoteOnStderr(const Box& box, const std::string& note);
// A regular expression that matches exactly `text`.
std::string literalPattern(const std::string& text);

// UTF-16 from UTF-8 and back, for building and checking device paths.
std::u16string u16(const std::string& utf8);
std::string utf8(const std::u16string& text);

// A fresh empty directory, the current one while the object lives, removed
// afterwards.
class InTempDir {
 public:
  // Called in a death test's child that runs as a process of its own (always
  // so on Windows, which has no fork): the child runs the test again, and
  // then works in its parent's directory, named in the environment, as a
  // forked child does.
  static void workInParentsDirectory() { inDeathTestChild = true; }

  InTempDir();
  ~InTempDir();
  InTempDir(const InTempDir&) = delete;
  InTempDir& operator=(const InTempDir&) = delete;
  const std::filesystem::path& path() const { return dir; }

 private:
  std::filesystem::path previous;
  std::filesystem::path dir;
  bool owner = true;  // false in a death test's child, which uses its parent's
  static bool inDeathTestChild;
};

// Writes `content` to `path`, making its folder first; false when it could not.
bool writeFile(const std::filesystem::path& path, const std::string& content);
std::string readFile(const std::filesystem::path& path);
// Every file and directory below `root`, relative, sorted, directories with a trailing "/".
std::vector<std::string> treeOf(const std::filesystem::path& root);

// Connects `device` to the folder ZMINSTALL_DEVICE names, which a test may
// leave empty: an empty folder on the disk of the folder around it is
// refused as the place of a card not mounted, so it holds a file while it
// connects, and is as it was afterwards. The device is told the library's
// folders first, as the program tells it. Gives what deviceConnect gives.
std::int32_t connectAsACard(DeviceAccess& device, DeviceInitRecord& record);

}  // namespace zm
