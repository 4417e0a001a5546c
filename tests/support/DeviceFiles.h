#pragma once

// The fixture of the unit tests of the device's files (the walk that finds
// the libraries and copies them down, a directory's entries, the sending and
// the removal): a working directory with a local mods.d and a connected folder
// device in "dev"; and the rows of the table of their failures, which the
// walk's tests and the sending's tests each fill.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/ConnectedFolder.h"
#include "tests/support/FaultyDevice.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"
#include "transfer/datadirectory.h"
#include "transfer/devicelibrary.h"

namespace zm {

// A working directory with a local mods.d and a connected folder device in "dev".
class DeviceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory("mods.d");
    ASSERT_EQ(connection.failure(), "");
  }

  std::string root() const { return utf8(libraries.root.c_str()); }
  // Puts the module `name` of the library at root `library`, whose folder is
  // `folder`, into the catalogue as the walk copies it down; then takes the
  // local copy away again, as the download program does when it removes it.
  void copiedDown(const std::string& name, const std::u16string& library,
                  const std::string& folder) {
    libraries.root.assign(library.c_str());
    writeFile("mods.d/" + name, readFile(folder + "mods.d/" + name));
    libraries.origins.push_back({u16(name), library, readDataPathEntry(u16(name).c_str()), {}});
    std::filesystem::remove("mods.d/" + name);
  }
  DeviceLibraries libraries;
  InTempDir here;
  FaultyLocalServices local;
  FaultyDevice device;
  ConnectedFolder connection{device, "dev"};
};

// One row of the failure table: what goes wrong, what is tried, what shows.
struct Failure {
  const char* name;
  std::function<void(FaultyDevice&, FaultyLocalServices&)> arrange;
  std::function<void(DeviceLibraries&)> act;
  Box box;
};

inline void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.name; }

class FailureRow : public DeviceFiles, public ::testing::WithParamInterface<Failure> {};

}  // namespace zm
