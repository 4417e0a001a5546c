// The calls a whole run makes to the device, counted by kind, beside the
// fewest its sequence needs, derived from the card and what the download
// brings: an update of one module of 2000 files, and a run that changes
// nothing on a card of 50 modules. On a handheld each call is a round trip
// over the link. A run ends its process, so each is made in a child process
// of its own, which writes its counts to a file as it exits.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "bench/BenchSupport.h"
#include "platform/FolderDevice.h"
#include "transfer/devicelibrary.h"
#include "transfer/install.h"

namespace zm::bench {

namespace {

const char* const card = "Storage Card";
using Counts = std::map<std::string, double>;
const char* const kinds[] = {"list",  "free",  "open",   "read",  "create",
                             "write", "close", "delete", "mkdir", "rmdir"};

// The folder device with every call counted by kind.
class CountingDevice : public DeviceAccess {
 public:
  Counts counts;

  DeviceHandle deviceOpenFile(const DeviceChar* path, std::uint32_t access, std::uint32_t share,
                              const void* security, std::uint32_t creation,
                              std::uint32_t attributes, DeviceHandle templateFile) override {
    ++counts[creation == deviceCreateAlways ? "create" : "open"];
    return real.deviceOpenFile(path, access, share, security, creation, attributes, templateFile);
  }
  bool deviceReadFile(DeviceHandle file, void* buffer, std::uint32_t size, std::uint32_t* got,
                      void* overlapped) override {
    ++counts["read"];
    return real.deviceReadFile(file, buffer, size, got, overlapped);
  }
  bool deviceWriteFile(DeviceHandle file, const void* data, std::uint32_t size,
                       std::uint32_t* written, void* overlapped) override {
    ++counts["write"];
    return real.deviceWriteFile(file, data, size, written, overlapped);
  }
  bool deviceCloseFile(DeviceHandle file) override {
    ++counts["close"];
    return real.deviceCloseFile(file);
  }
  bool deviceFindAllFiles(const DeviceChar* pattern, std::uint32_t flags, std::uint32_t* count,
                          DeviceFindRecord** records) override {
    ++counts["list"];
    return real.deviceFindAllFiles(pattern, flags, count, records);
  }
  bool deviceFreeListing(DeviceFindRecord* records) override {
    ++counts["free"];
    return real.deviceFreeListing(records);
  }
  bool deviceDeleteFile(const DeviceChar* path) override {
    ++counts["delete"];
    return real.deviceDeleteFile(path);
  }
  bool deviceRemoveDirectory(const DeviceChar* path) override {
    ++counts["rmdir"];
    return real.deviceRemoveDirectory(path);
  }
  bool deviceCreateDirectory(const DeviceChar* path, const void* security) override {
    ++counts["mkdir"];
    return real.deviceCreateDirectory(path, security);
  }
  std::int32_t deviceConnect(DeviceInitRecord* record) override {
    return real.deviceConnect(record);
  }
  std::int32_t deviceDisconnect() override { return real.deviceDisconnect(); }
  const char* connectionNote() const override { return real.connectionNote(); }

 private:
  FolderDevice real{FolderDevice::Reasons::inTheBox};
};

// The pieces a file of `size` bytes goes in, to the device or from it: its
// 10000-byte pieces, the last one shorter, and the read or write of nothing
// that ends every copy.
double piecesOf(std::uintmax_t size) {
  return double((size + transferSize - 1) / transferSize + 1);
}

std::string numbered(const char* stem, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%04d", stem, number);
  return text;
}

void makeConfiguration(const fs::path& library, const std::string& name) {
  writeText(library / "mods.d" / (name + ".conf"),
            "[" + name + "]\nDataPath=./" + dataPathOf(name) + "/\nKind=plain\n");
}

// Files of many sizes, some of several pieces, all named alike in the update.
void makeFiles(const fs::path& folder, int files, unsigned seed) {
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i)
    writeText(folder / (numbered("part", i) + ".dat"),
              std::string(200 + (i * 7919u + seed) % 30000, 'p'));
}

// The card before the run in template/, what the download brings in download/.
fs::path prepare(const std::string& which) {
  const fs::path folder = setting().work / ("calls-" + which);
  if (fs::exists(folder)) return folder;
  const fs::path library = folder / "template" / card;
  fs::create_directories(library / "mods.d");
  fs::create_directories(folder / "download" / "mods.d");
  if (which == "update") {
    makeConfiguration(library, "big");
    makeFiles(library / dataPathOf("big"), 2000, 1);
    makeConfiguration(folder / "download", "big");
    makeFiles(folder / "download" / dataPathOf("big"), 2000, 2);
  } else {
    for (int i = 0; i < 50; ++i) {
      makeConfiguration(library, numbered("held", i));
      makeFiles(library / dataPathOf(numbered("held", i)), 2, i);
    }
  }
  return folder;
}

// The fewest calls the run needs. The walk lists every folder of the card
// once and copies each configuration file down; the mark is made, written
// in one piece before the download program and deleted last. Each module
// the download brings data for is sent: its library's mods.d listed again
// (the card may have gone meanwhile), its folder on the card listed once for
// the old files or made when it has none, the configuration the walk listed
// deleted before the data goes, then each file and the configuration sent.
Counts fewest(const fs::path& folder) {
  Counts calls;
  const fs::path device = folder / "template";
  calls["list"] = 1;  // the device's top
  for (const auto& entry : fs::recursive_directory_iterator(device))
    if (entry.is_directory()) ++calls["list"];
  for (const auto& conf : fs::directory_iterator(device / card / "mods.d")) {
    ++calls["open"];
    calls["read"] += piecesOf(conf.file_size());
  }
  calls["create"] = 1;
  calls["write"] = 1;
  calls["delete"] = 1;
  const fs::path download = folder / "download";
  for (const auto& conf : fs::directory_iterator(download / "mods.d")) {
    const std::string name = conf.path().stem().string();
    const fs::path data = download / dataPathOf(name);
    if (!fs::exists(data) || fs::is_empty(data)) continue;
    ++calls["list"];
    const bool held = fs::exists(device / card / dataPathOf(name));
    ++calls[held ? "list" : "mkdir"];
    if (fs::exists(device / card / "mods.d" / conf.path().filename())) ++calls["delete"];
    for (const auto& file : fs::directory_iterator(data)) {
      ++calls["create"];
      calls["write"] += piecesOf(file.file_size());
      if (held && !fs::exists(device / card / dataPathOf(name) / file.path().filename()))
        ++calls["delete"];
    }
    ++calls["create"];
    calls["write"] += piecesOf(conf.file_size());
  }
  calls["free"] = calls["list"];
  calls["close"] = calls["open"] + calls["create"];
  return calls;
}

// One whole run in a child process: the calls it made, by kind.
Counts countedRun(const fs::path& folder) {
  removeTree(folder / "device");
  removeTree(folder / "desk");
  require(run({"cp", "-r", (folder / "template").string(), (folder / "device").string()}) == 0,
          "cannot copy the card");
  fs::create_directories(folder / "desk");
  const fs::path program = folder / "desk" / "InstallManager.exe";
  writeText(program, "#!/bin/sh\nset -e\ncp -rlf '" + (folder / "download").string() + "/.' .\n");
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
  const fs::path countsFile = folder / "counts";
  removeTree(countsFile);

  const pid_t child = fork();
  require(child >= 0, "cannot start a counted run");
  if (child == 0) {
    static CountingDevice counting;
    static std::string written;
    written = countsFile.string();
    setenv("ZMINSTALL_DEVICE", (folder / "device").c_str(), 1);
    if (chdir((folder / "desk").c_str()) != 0) _exit(2);
    useDeviceAccess(counting);
    std::atexit([] {
      std::ofstream out(written);
      for (const auto& [kind, count] : counting.counts) out << kind << " " << count << "\n";
    });
    DeviceLibraries libraries;
    install(libraries);  // ends the process
  }
  int status = 0;
  require(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "a counted run failed");
  Counts counts;
  std::ifstream in(countsFile);
  std::string kind;
  double count = 0;
  while (in >> kind >> count) counts[kind] = count;
  return counts;
}

void countedCalls(benchmark::State& state, const std::string& which) {
  const fs::path folder = prepare(which);
  const Counts least = fewest(folder);
  Counts made;
  for (auto _ : state) made = countedRun(folder);
  for (const char* kind : kinds) {
    state.counters[kind] = made.count(kind) ? made.at(kind) : 0;
    state.counters[std::string(kind) + "_fewest"] = least.count(kind) ? least.at(kind) : 0;
  }
}

BENCHMARK_CAPTURE(countedCalls, update, std::string("update"))
    ->Name("calls/update")
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(countedCalls, nothing, std::string("nothing"))
    ->Name("calls/nothing")
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace zm::bench
