#pragma once

// What the benchmarks share: the folder their data lies in, the program the
// whole runs start, and the makers of module libraries and device trees.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zm::bench {

namespace fs = std::filesystem;

constexpr std::uint64_t mebibyte = 1024 * 1024;

struct Setting {
  fs::path work;  // generated data, removed by the caller afterwards
  fs::path tool;  // the program that whole runs start
};
Setting& setting();

// Ends the whole benchmark run: a figure measured on a broken run means nothing.
void require(bool ok, const std::string& what);

// Ends the whole benchmark run when the file cannot be written.
void writeText(const fs::path& path, const std::string& text);
// `size` bytes that no file system can compress or share.
void writeData(const fs::path& path, std::uint64_t size, unsigned seed);

// The data directory of module `name`, relative to its library.
std::string dataPathOf(const std::string& name);
// A module of `size` bytes in `library`: a few large data files beside small
// index files, and its configuration file in `library`/mods.d.
void makeModule(const fs::path& library, const std::string& name, std::uint64_t size);

// A device of `directories` directories three levels deep, five files in
// each; one of them is the mods.d of a library. Returns that library's
// device path.
std::u16string makeDeviceTree(const fs::path& top, int directories);
// Entries (files and directories) below the top of such a tree.
std::uint64_t entriesOfDeviceTree(int directories);

// Starts a program from the search path in `directory`, its output
// discarded. Returns its process id, or -1.
pid_t start(const std::vector<std::string>& argv, const fs::path& directory = {});
// Waits for a started program: its exit status, or -1 when it did not end
// normally. `usage` receives what it and its children used.
int finish(pid_t pid, rusage* usage = nullptr);
int run(const std::vector<std::string>& argv, const fs::path& directory = {});

void removeTree(const fs::path& path);

// Makes `folder` ready for a whole run again: a fresh copy of its device
// template in device/, and in desk/ nothing but the download program's
// stand-in, the shell script `downloader`.
void resetWholeRun(const fs::path& folder, const std::string& downloader);

}  // namespace zm::bench
