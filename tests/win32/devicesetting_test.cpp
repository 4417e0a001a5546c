// ZMINSTALL_DEVICE on Windows, read in wide form: a folder of any name the
// file system holds stands for the device, letters outside the ANSI code
// page too, and the box names it as that code page can show it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FolderDevice.h"
#include "platform/LocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"
#include "transfer/connection.h"
#include "transfer/layout.h"

namespace zm {

namespace {

namespace fs = std::filesystem;

// The variable's name as _wputenv_s takes it.
const std::wstring variable(deviceFolderVariable,
                            deviceFolderVariable + sizeof deviceFolderVariable - 1);

struct WideCase {
  const char* name;
  const wchar_t* folder;
};

void PrintTo(const WideCase& c, std::ostream* out) { *out << c.name; }

class WideDeviceFolder : public ::testing::TestWithParam<WideCase> {
 protected:
  void TearDown() override { _wputenv_s(variable.c_str(), L""); }

  // Connects to the folder, named in ZMINSTALL_DEVICE as given.
  bool connectTo(const std::wstring& folder, FolderDevice& device) {
    _wputenv_s(variable.c_str(), folder.c_str());
    DeviceInitRecord record = connectionRecord();
    device.nameLibraryFolders(libraryFolderNames());
    return device.deviceConnect(&record) >= 0 && localServices().waitForEvent(record.event, 0) &&
           record.result >= 0;
  }

  InTempDir here;
};

TEST_P(WideDeviceFolder, StandsForTheDevice) {
  const fs::path folder = fs::path(GetParam().folder);
  fs::create_directories(folder / L"mods.d");
  FolderDevice device(FolderDevice::Reasons::inTheBox);
  ASSERT_TRUE(connectTo(folder.wstring(), device)) << device.connectionNote();
  EXPECT_EQ(deviceFolderSetting(), folder);
  EXPECT_STREQ(device.connectionNote(), "");
  std::uint32_t count = 0;
  DeviceFindRecord* records = nullptr;
  ASSERT_TRUE(device.deviceFindAllFiles(u"\\*", deviceListingFlags, &count, &records));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(records[0].name), u"mods.d");
  device.deviceFreeListing(records);
}

// Inside its own library's mods.d, the same folder is refused, and the box
// says why, naming the folder in the ANSI code page.
TEST_P(WideDeviceFolder, InsideALibraryIsRefusedWithItsReason) {
  const fs::path folder = fs::path(GetParam().folder);
  fs::create_directories(folder / L"mods.d");
  FolderDevice device(FolderDevice::Reasons::inTheBox);
  EXPECT_FALSE(connectTo((folder / L"mods.d").wstring(), device));
  const std::string note = device.connectionNote();
  EXPECT_EQ(note.rfind("the device folder ", 0), 0u) << note;
  EXPECT_NE(note.find("mods.d is a library's mods.d or modules"), std::string::npos) << note;
}

INSTANTIATE_TEST_SUITE_P(Names, WideDeviceFolder,
                         ::testing::Values(WideCase{"Ascii", L"Card Copy"},
                                           WideCase{"InTheCodePage", L"C\u00e1rd Copy"},
                                           WideCase{"Cyrillic", L"\u041a\u0430\u0440\u0442\u0430"},
                                           WideCase{"Ideographs", L"\u65e5\u8a8c"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Set but empty in the environment the program starts with, as a shell's
// "ZMINSTALL_DEVICE=" leaves it: the folder device is chosen, and the box of
// the button press says why it has no folder, rather than the remote API
// being taken for the folder the user meant.
TEST(EmptyDeviceSetting, IsNoFolderAndTheBoxSaysSo) {
  InTempDir here;
  ASSERT_TRUE(SetEnvironmentVariableW(variable.c_str(), L""));
  EXPECT_EXIT(
      {
        if (_wgetenv(variable.c_str()) == nullptr) std::exit(3);
        connectToDevice();
      },
      ::testing::ExitedWithCode(errorExitStatus),
      boxWithNoteOnStderr(boxes::cannotConnect,
                          "ZMINSTALL_DEVICE is not set or empty: no device folder"));
  SetEnvironmentVariableW(variable.c_str(), nullptr);
}

}  // namespace

}  // namespace zm
