// The run's record read back: whole, with every name exactly as written
// whatever the desktop's code page, or, with any byte of it changed, as
// unreadable, never as whole.

#include "transfer/runrecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Utf.h"
#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"

using namespace zm;

namespace fs = std::filesystem;

namespace {

const std::string runId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const fs::path recordFile = "modules/ZMInstallMGR.record";

ConfOrigin origin(const std::u16string& name, const std::u16string& library,
                  DataPathEntry::Read read, const std::string& value, const std::string& working) {
  ConfOrigin made;
  made.name = name;
  made.library = library;
  made.dataPath.read = read;
  made.dataPath.value = value;
  made.workingDataPath = working;
  return made;
}

// Names no Western code page holds, and none that the C locale holds, in
// every field that takes a name.
DeviceLibraries recorded() {
  DeviceLibraries libraries;
  libraries.root.assign(u16("\\Карта\\lib\\").c_str());
  libraries.origins.push_back(origin(u16("книга.conf"), u16("\\Карта\\lib\\"),
                                     DataPathEntry::Read::found, "./modules/plain/книга/",
                                     "./modules/moved/книга/"));
  libraries.origins.push_back(
      origin(u16("辞書.conf"), u16("\\SD カード\\"), DataPathEntry::Read::unopened, "", ""));
  libraries.origins.push_back(
      origin(u16("plain.conf"), u16("\\lib\\"), DataPathEntry::Read::unread, "", "./modules/p"));
  libraries.origins.push_back(
      origin(u16("bare.conf"), u16("\\lib\\"), DataPathEntry::Read::missing, "", ""));
  return libraries;
}

class RunRecord : public ::testing::Test {
 public:
  void SetUp() override { fs::create_directory("modules"); }

  // What a start reads: how, and what it took.
  RecordReading read(DeviceLibraries& libraries, WidePath& root, std::string& id) {
    return readRunRecord(libraries, root, id);
  }

  InTempDir here;
};

TEST_F(RunRecord, GivesBackEveryFieldAsItWasWritten) {
  const DeviceLibraries written = recorded();
  writeRunRecord(written, runId);
  DeviceLibraries libraries;
  WidePath root;
  std::string id;
  ASSERT_EQ(read(libraries, root, id), RecordReading::read);
  EXPECT_EQ(id, runId);
  EXPECT_EQ(utf8(root.c_str()), "\\Карта\\lib\\");
  ASSERT_EQ(libraries.origins.size(), written.origins.size());
  for (std::size_t i = 0; i < written.origins.size(); ++i) {
    const ConfOrigin& want = written.origins[i];
    const ConfOrigin& got = libraries.origins[i];
    EXPECT_EQ(got.name, want.name) << i;
    EXPECT_EQ(got.library, want.library) << i;
    EXPECT_EQ(got.dataPath.read, want.dataPath.read) << i;
    EXPECT_EQ(got.dataPath.value, want.dataPath.value) << i;
    EXPECT_EQ(got.workingDataPath, want.workingDataPath) << i;
  }
}

// Every byte, changed in each of three ways, in the record of a catalogue
// and in the record that every module was sent; and the record cut short at
// every length.
TEST_F(RunRecord, WithAnyByteChangedReadsAsUnreadable) {
  writeRunRecord(recorded(), runId);
  const std::string catalogue = readFile(recordFile);
  writeSentRecord();
  const std::string sent = readFile(recordFile);
  for (const std::string* whole : {&catalogue, &sent}) {
    for (std::size_t at = 0; at < whole->size(); ++at) {
      std::vector<std::string> spoilt = {whole->substr(0, at)};
      for (const unsigned char flip : {0x01, 0x20, 0x80}) {
        std::string changed = *whole;
        changed[at] = static_cast<char>(changed[at] ^ flip);
        spoilt.push_back(changed);
      }
      for (const std::string& text : spoilt) {
        ASSERT_TRUE(writeFile(recordFile, text));
        DeviceLibraries libraries;
        WidePath root;
        root.assign(u"\\before\\");
        std::string id = "before";
        EXPECT_EQ(read(libraries, root, id), RecordReading::unreadable) << "byte " << at << " of\n"
                                                                        << *whole;
        EXPECT_TRUE(libraries.origins.empty()) << at;
        EXPECT_EQ(utf8(root.c_str()), "\\before\\") << at;
        EXPECT_EQ(id, "before") << at;
      }
    }
  }
}

// The record is UTF-8 whatever the code page: a name is never written in a
// form that another code page would read as another name.
TEST_F(RunRecord, IsWrittenInUtf8) {
  writeRunRecord(recorded(), runId);
  const std::string text = readFile(recordFile);
  for (const char* name : {"\\Карта\\lib\\", "книга.conf", "辞書.conf", "\\SD カード\\"})
    EXPECT_NE(text.find(std::string("\n") + name + "\n"), std::string::npos) << name;
  std::u16string wide;
  EXPECT_TRUE(utf8ToUtf16(text, wide));
}

// A name with half a surrogate pair has no UTF-8 form: the record is not
// written rather than hold another name.
TEST_F(RunRecord, ANameWithoutAUtf8FormIsNotRecorded) {
  DeviceLibraries libraries = recorded();
  libraries.origins[1].name = std::u16string(u"\xd800") + u".conf";
  EXPECT_EXIT(writeRunRecord(libraries, runId), ::testing::ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::cannotWritePc));
  EXPECT_FALSE(fs::exists(recordFile));
}

}  // namespace
