// The device part of a run of the Windows program, under wine, through its
// remote API binding and the tests' rapi.dll: the walk that copies the
// device's configuration files down, then each module of the working
// library's mods.d as it stood before the walk sent up. Then the same files
// copied with CopyFileW into a fresh folder beside the device: the cost of
// the file system under wine alone.
//
//   win32_scaling RAPI DEVICE WORKING-LIBRARY MIRROR
//
// runs in WORKING-LIBRARY and prints "program SECONDS" and "copies SECONDS".
// The calls each connection made through the library are appended to the
// file that ZMTEST_RAPI_CALLS names.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/DeviceAccess.h"
#include "platform/LocalServices.h"
#include "platform/win32/RapiDevice.h"
#include "tests/support/ErrorBoxOnStderr.h"
#include "transfer/devicelibrary.h"
#include "transfer/folders.h"
#include "transfer/sending.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// The names matching `pattern`, files or folders.
std::vector<std::string> namesOf(const std::string& pattern, bool folders) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string name = entry.cFileName;
    if (folder == folders && name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

bool fail(const char* what) {
  std::fprintf(stderr, "win32_scaling: %s\n", what);
  return false;
}

// The run's copies into folders as full as its own: the library's
// configuration files into the copy of the working library's mods.d, as the
// walk copies them down, then every file of every module folder below
// modules\plain, and each configuration file, into the library's copy.
bool copyAlone(const std::vector<std::string>& confs, const std::string& mirror) {
  const std::string plain = mirror + "\\modules\\plain";
  for (const std::string& conf : namesOf(mirror + "\\mods.d\\*", false))
    if (!CopyFileA((mirror + "\\mods.d\\" + conf).c_str(), (mirror + "\\down\\" + conf).c_str(),
                   FALSE))
      return fail("cannot copy a configuration file down");
  for (const std::string& module : namesOf("modules\\plain\\*", true)) {
    if (!CreateDirectoryA((plain + "\\" + module).c_str(), nullptr))
      return fail("cannot make a mirror folder");
    for (const std::string& file : namesOf("modules\\plain\\" + module + "\\*", false))
      if (!CopyFileA(("modules\\plain\\" + module + "\\" + file).c_str(),
                     (plain + "\\" + module + "\\" + file).c_str(), FALSE))
        return fail("cannot copy a file");
  }
  for (const std::string& conf : confs)
    if (!CopyFileA(("mods.d\\" + conf).c_str(), (mirror + "\\mods.d\\" + conf).c_str(), FALSE))
      return fail("cannot copy a configuration file");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s RAPI DEVICE WORKING-LIBRARY MIRROR\n", argv[0]);
    return 2;
  }
  zm::ErrorBoxOnStderr box;
  zm::RapiDevice rapi(argv[1]);
  zm::useDeviceAccess(rapi);
  SetEnvironmentVariableA("ZMTEST_RAPI_FOLDER", argv[2]);
  if (!SetCurrentDirectoryA(argv[3])) return fail("no working library"), 1;
  const std::vector<std::string> confs = namesOf("mods.d\\*", false);

  const Clock::time_point begin = Clock::now();
  zm::DeviceInitRecord record = zm::connectionRecord();
  if (rapi.deviceConnect(&record) < 0 || record.result < 0) return fail("cannot connect"), 1;
  zm::DeviceLibraries libraries;
  zm::locateDeviceLibrary(libraries, u"\\");
  zm::DeviceFolders inUse;
  for (const std::string& conf : confs) zm::addFoldersInUse(libraries, conf.c_str(), inUse);
  for (const std::string& conf : confs) zm::sendModule(libraries, conf.c_str(), inUse);
  rapi.deviceDisconnect();
  std::printf("program %.6f\n", secondsSince(begin));

  const Clock::time_point copying = Clock::now();
  if (!copyAlone(confs, argv[4])) return 1;
  std::printf("copies %.6f\n", secondsSince(copying));
  return 0;
}
