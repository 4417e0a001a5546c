// Records refused: one whose fields would not read back as written is never
// written, one the disk did not take whole is never put in place, and a
// sealed one whose lines are not a record's reads as unreadable, never as
// whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Utf.h"
#include "tests/support/ExpectedBoxes.h"
#include "tests/support/FaultyLocalServices.h"
#include "tests/support/TestSupport.h"
#include "transfer/runrecord.h"

using namespace zm;

namespace fs = std::filesystem;
using ::testing::ExitedWithCode;

namespace {

// The tests start from a record that the fixture's SetUp has the real writer make and keeps in
// `before`. Those for the writing side call writeRunRecord or writeSentRecord in a death test,
// since a refusal ends the process with a box, and then compare the record on disk with `before`.
// Those for the reading side put a record together from RecordLines, seal it with sealedBody and
// hand it to readRunRecord. One test first shows that this seal equals the writer's, so a
// malformed record can only be refused for its lines.
const std::string runId = "5e5e5e5e0a0a0a0a5e5e5e5e0a0a0a0a";
const fs::path recordFile = "modules/ZMInstallMGR.record";

DeviceLibraries oneModule() {
  DeviceLibraries libraries;
  libraries.root.assign(u"\\Storage\\shelf\\");
  ConfOrigin origin;
  origin.name = u"psalter.conf";
  origin.library = u"\\Storage\\shelf\\";
  origin.dataPath.read = DataPathEntry::Read::found;
  origin.dataPath.value = "./modules/texts/psalter/";
  origin.workingDataPath = "./modules/texts/psalter/";
  libraries.origins.push_back(origin);
  return libraries;
}

class RecordRefused : public ::testing::Test {
 public:
  // The folder has to exist before the first write. `before` is read back from the disk rather
  // than built here, so later comparisons are of the exact bytes the writer left.
  void SetUp() override {
    fs::create_directory("modules");
    writeRunRecord(oneModule(), runId);
    before = readFile(recordFile);
  }

  InTempDir here;
  std::string before;  // the record a run before left
};

// One field spoilt with a line end, which would end the field early when
// read back.
struct SpoiltField {
  const char* name;
  // The id is handed over beside the libraries because writeRunRecord takes it as an argument of
  // its own, not as a field of DeviceLibraries.
  std::function<void(DeviceLibraries&, std::string& id)> spoil;
};

// GoogleTest calls this to name the parameter in its messages; without it a struct holding a
// std::function would be printed as raw bytes.
void PrintTo(const SpoiltField& field, std::ostream* out) { *out << field.name; }

class FieldWithALineEnd : public RecordRefused,
                          public ::testing::WithParamInterface<SpoiltField> {};

// The writer exits in the child process of the death test, but both processes see the same disk,
// so the parent can check afterwards that the old record was not touched.
TEST_P(FieldWithALineEnd, IsNotRecordedAndTheRecordBeforeStays) {
  DeviceLibraries libraries = oneModule();
  std::string id = runId;
  GetParam().spoil(libraries, id);
  EXPECT_EXIT(writeRunRecord(libraries, id), ExitedWithCode(errorExitStatus),
              boxOnStderr(boxes::cannotWritePc));
  EXPECT_EQ(readFile(recordFile), before);
}

// Each case spoils one field and leaves the others good. With "\nforged" added to the id, for
// example, the id would read back as runId alone and "forged" would stand on the next line, where
// the root belongs. A carriage return has to be refused as well as a line feed.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldWithALineEnd,
    ::testing::Values(
        SpoiltField{"Id", [](DeviceLibraries&, std::string& id) { id += "\nforged"; }},
        SpoiltField{"Root",
                    [](DeviceLibraries& l, std::string&) { l.root.assign(u"\\Storage\n\\"); }},
        SpoiltField{"Name", [](DeviceLibraries& l,
                               std::string&) { l.origins[0].name = u"ps\nalter.conf"; }},
        SpoiltField{"LibraryWithACarriageReturn",
                    [](DeviceLibraries& l, std::string&) { l.origins[0].library = u"\\St\r\\"; }},
        SpoiltField{"DataPath",
                    [](DeviceLibraries& l, std::string&) {
                      // What follows the line end is itself a word of the record: "module" would
                      // stand where the working DataPath belongs, and the real working path where
                      // the next "module" or "end" does.
                      l.origins[0].dataPath.value = "./modules/a/\nmodule";
                    }},
        SpoiltField{"DataPathWithACarriageReturn",
                    [](DeviceLibraries& l, std::string&) {
                      l.origins[0].dataPath.value = "./modules/a/\r";
                    }},
        SpoiltField{"WorkingDataPath",
                    [](DeviceLibraries& l, std::string&) {
                      // A line end in last place counts too: the value would read back short of
                      // it, and an empty line would follow where "module" or "end" must stand.
                      l.origins[0].workingDataPath = "./modules/b/\n";
                    }}),
    [](const ::testing::TestParamInfo<SpoiltField>& info) { return std::string(info.param.name); });

// What keeps the disk from taking the new record whole: the file named
// ZMInstallMGR.record.new beside it.
struct DiskFault {
  const char* name;
  std::function<void(FaultyLocalServices&)> plan;
};

void PrintTo(const DiskFault& fault, std::ostream* out) { *out << fault.name; }

class DiskFailing : public RecordRefused, public ::testing::WithParamInterface<DiskFault> {};

// Both writers of the record file are put through each fault. The record is compared after each,
// so the second round is known to start from the same record as the first.
TEST_P(DiskFailing, LeavesTheRecordBeforeInPlace) {
  for (const bool sentRecord : {false, true}) {
    // The faulty services are made inside the statement, so they live in the child process only
    // and the parent reads the disk without faults. The id differs from runId on purpose: with the
    // same one, a new record wrongly put in place would have the same bytes as `before` and go
    // unnoticed.
    EXPECT_EXIT(
        {
          FaultyLocalServices local;
          GetParam().plan(local);
          if (sentRecord)
            writeSentRecord();
          else
            writeRunRecord(oneModule(), "another run's id, which the new record would hold");
        },
        ExitedWithCode(errorExitStatus), boxOnStderr(boxes::cannotWritePc))
        << (sentRecord ? "the record that every module was sent" : "the catalogue's record");
    EXPECT_EQ(readFile(recordFile), before);
  }
}

// The write and close faults go by ".record.new", which is part of the new file's name but not of
// the finished record's.
INSTANTIATE_TEST_SUITE_P(
    Faults, DiskFailing,
    ::testing::Values(
        DiskFault{"FullDisk", [](FaultyLocalServices& l) { l.shortenWrites(1); }},
        DiskFault{"FailedWrite",
                  [](FaultyLocalServices& l) { l.failPath(LocalOp::writeFile, ".record.new"); }},
        DiskFault{"FailedClose",
                  [](FaultyLocalServices& l) { l.failPath(LocalOp::closeFile, ".record.new"); }}),
    [](const ::testing::TestParamInfo<DiskFault>& info) { return std::string(info.param.name); });

// The seal a record ends in, made here from its definition (the CRC-32 of
// zip and PNG over all before it, in eight lower-case hex digits), so that
// records of any content can be made.
std::string sealedBody(const std::string& body) {
  std::uint32_t crc = 0xffffffffu;
  for (const char c : body) {
    // The cast keeps a byte of 0x80 or above from being sign-extended: as a negative char, 0xff
    // would flip all 32 bits of the sum instead of the low eight. A malformed name below holds
    // such a byte.
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1u ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  char seal[16];
  // The sum is inverted at the end, as the CRC-32 demands, and padded with zeros, so that the seal
  // has eight digits even for a small value: an empty body gives 00000000.
  std::snprintf(seal, sizeof seal, "%08x", ~crc);
  return body + "seal " + seal + "\n";
}

// The lines of a record of one module.
struct RecordLines {
  std::string heading = "ZMInstallMGR record: the download program started";
  std::string id = runId;
  std::string root = "\\Storage\\shelf\\";
  std::string module = "module";
  std::string name = "psalter.conf";
  std::string library = "\\Storage\\shelf\\";
  std::string reading = "found";
  std::string value = "./modules/texts/psalter/";
  std::string working = "./modules/texts/psalter/";
  bool ended = true;  // the line "end" after the modules
  std::string after;

  // The order of this list is the order of the lines in the record. Each piece ends in a line
  // feed, so the seal added later begins a line of its own.
  std::string body() const {
    std::string text;
    for (const std::string* line :
         {&heading, &id, &root, &module, &name, &library, &reading, &value, &working})
      text += *line + "\n";
    return text + (ended ? "end\n" : "") + after;
  }
};

// The seal made here is the writer's, and lines as the writer has them read
// back whole with each reading there is.
TEST_F(RecordRefused, ASealedRecordOfWellFormedLinesReadsWhole) {
  const std::size_t sealStart = before.rfind("seal ");
  ASSERT_NE(sealStart, std::string::npos);
  // The writer's own record is stripped of its seal and sealed again here. Were the two to differ,
  // every malformed record below would be refused for its seal and its test would prove nothing
  // about the lines.
  EXPECT_EQ(sealedBody(before.substr(0, sealStart)), before);
  const DataPathEntry::Read kinds[] = {DataPathEntry::Read::found, DataPathEntry::Read::unopened,
                                       DataPathEntry::Read::unread, DataPathEntry::Read::missing};
  const char* const words[] = {"found", "unopened", "unread", "missing"};
  // Kinds and words are paired by position, so a reading added to one array needs its partner in
  // the other and a higher bound here. The value line stays filled for all four readings, and the
  // record must still read whole.
  for (std::size_t kind = 0; kind < 4; ++kind) {
    RecordLines lines;
    lines.reading = words[kind];
    ASSERT_TRUE(writeFile(recordFile, sealedBody(lines.body())));
    DeviceLibraries libraries;
    WidePath root;
    std::string id;
    ASSERT_EQ(readRunRecord(libraries, root, id), RecordReading::read) << words[kind];
    ASSERT_EQ(libraries.origins.size(), 1u);
    EXPECT_EQ(libraries.origins[0].dataPath.read, kinds[kind]) << words[kind];
    EXPECT_EQ(libraries.origins[0].name, u"psalter.conf");
  }
}

// A record sealed whole whose lines are not those of a record.
struct Malformed {
  const char* name;
  std::function<void(RecordLines&)> spoil;
};

void PrintTo(const Malformed& record, std::ostream* out) { *out << record.name; }

class MalformedRecord : public RecordRefused, public ::testing::WithParamInterface<Malformed> {};

// The root and the id start with marks and the libraries empty, so a reader that stored fields
// before it met the bad line would be caught. The seal is made after the spoiling and therefore
// matches.
TEST_P(MalformedRecord, ReadsAsUnreadableAndTakesNothing) {
  RecordLines lines;
  GetParam().spoil(lines);
  ASSERT_TRUE(writeFile(recordFile, sealedBody(lines.body())));
  DeviceLibraries libraries;
  WidePath root;
  root.assign(u"\\before\\");
  std::string id = "before";
  EXPECT_EQ(readRunRecord(libraries, root, id), RecordReading::unreadable);
  EXPECT_TRUE(libraries.origins.empty());
  EXPECT_EQ(utf8(root.c_str()), "\\before\\");
  EXPECT_EQ(id, "before");
}

INSTANTIATE_TEST_SUITE_P(
    Records, MalformedRecord,
    ::testing::Values(
        Malformed{"ModuleNamingNoFile", [](RecordLines& l) { l.name.clear(); }},
        Malformed{"ReadingNoCodeKnows", [](RecordLines& l) { l.reading = "guessed"; }},
        Malformed{"ReadingInAnotherCase", [](RecordLines& l) { l.reading = "Found"; }},
        Malformed{"ReadingEmpty", [](RecordLines& l) { l.reading.clear(); }},
        Malformed{"AnotherHeading", [](RecordLines& l) { l.heading = "ZMInstallMGR record"; }},
        Malformed{"NotAModuleLine", [](RecordLines& l) { l.module = "modules"; }},
        Malformed{"ModuleCutShort",
                  [](RecordLines& l) {
                    // The second module lacks its value and working path. Read line by line, "end"
                    // is taken as its value, and nothing is left for the working path or for the
                    // end of the record.
                    l.ended = false;
                    l.after = "module\nmissal.conf\n\\Storage\\shelf\\\nfound\nend\n";
                  }},
        Malformed{"WithoutItsEnd", [](RecordLines& l) { l.ended = false; }},
        Malformed{"LinesAfterItsEnd", [](RecordLines& l) { l.after = "module\n"; }},
        Malformed{"NameWithoutAUtf8Form",
                  [](RecordLines& l) {
                    // The literal is split because a hex escape runs on over every hex digit: the
                    // "a" of "alter" would otherwise belong to it. The byte 0xff occurs nowhere in
                    // UTF-8.
                    l.name =
                        "ps\xff"
                        "alter.conf";
                  }},
        Malformed{"RootTooLong", [](RecordLines& l) { l.root = std::string(400, 'r') + "\\"; }}),
    [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

}  // namespace
