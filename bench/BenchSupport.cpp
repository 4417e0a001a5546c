// What the benchmarks share: their setting, the end of a broken run, and the
// makers of data files, module libraries and device trees.
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/TestSupport.h"

// Handed to posix_spawnp in start, so a started program inherits this process's environment, with
// whatever setenv has put there.
extern char** environ;

namespace zm::bench {

namespace {

// One Folder, its 9 Subs and their 90 leaves make 100. The loops in makeDeviceTree and the count
// in entriesOfDeviceTree both rest on this sum, so they change together.
constexpr int groupSize = 100;  // directories below each top-level directory, itself included
constexpr int filesPerDirectory = 5;

// Closes the spawn attributes however the spawn went.
class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions; }

 private:
  posix_spawn_file_actions_t actions;
};

// Pads with zeros to `width`: ("Folder", 5, 4) gives "Folder0005". The buffer cuts the result to
// 31 characters.
std::string numbered(const char* stem, int number, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%0*d", stem, width, number);
  return text;
}

// Five files in `directory`: configuration files when it is a library's mods.d.
void fillDirectory(const fs::path& directory, bool library) {
  fs::create_directories(directory);
  for (int i = 0; i < filesPerDirectory; ++i) {
    if (library) {
      const std::string name = numbered("walked", i, 1);
      writeText(directory / (name + ".conf"),
                "[" + name + "]\nDataPath=./" + dataPathOf(name) + "/\nKind=plain\n");
    } else {
      writeText(directory / numbered("note", i, 1).append(".txt"), "");
    }
  }
}

}  // namespace

Setting& setting() {
  static Setting shared;
  return shared;
}

// std::exit does not unwind the stack, so objects local to the callers are not destroyed when a
// check fails.
void require(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "benchmark setup failed: %s\n", what.c_str());
  std::exit(1);
}

void writeText(const fs::path& path, const std::string& text) {
  require(writeFile(path, text), "cannot write " + path.string());
}

void writeData(const fs::path& path, std::uint64_t size, unsigned seed) {
  std::vector<std::uint64_t> block(mebibyte / sizeof(std::uint64_t));
  // The 1 added keeps seed 0 from giving state 0, from which the shifts below would yield only
  // zeros.
  std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
  std::ofstream out(path, std::ios::binary);
  // The block is filled anew for each piece, so a file does not repeat its first mebibyte. A size
  // of 2.5 MiB goes out as 1, 1 and 0.5 MiB; size 0 leaves an empty file.
  for (std::uint64_t left = size; left > 0;) {
    for (std::uint64_t& word : block) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const std::uint64_t piece = left < mebibyte ? left : mebibyte;
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(piece));
    left -= piece;
  }
  require(static_cast<bool>(out), "cannot write " + path.string());
}

std::string dataPathOf(const std::string& name) { return "modules/plain/" + name; }

void makeModule(const fs::path& library, const std::string& name, std::uint64_t size) {
  const fs::path data = library / dataPathOf(name);
  fs::create_directories(data);
  fs::create_directories(library / "mods.d");
  writeText(library / "mods.d" / (name + ".conf"), "[" + name + "]\nDescription=" + name +
                                                       "\nDataPath=./" + dataPathOf(name) +
                                                       "/\nKind=plain\n");
  // Three large data files beside four small index files, two of them in
  // proportion to the module and two of a fixed size.
  const std::uint64_t small[] = {size * 3 / 100, size * 15 / 1000, 2048, 1024};
  const char* const smallNames[] = {"north.idx", "south.idx", "north.key", "south.key"};
  // For size 1000000 the index files take 30000, 15000, 2048 and 1024 bytes, leaving 951928 for
  // the data files. For size 1000 they take 30, 15 and 955; south.key is then not made and the
  // data files are empty.
  std::uint64_t left = size;
  unsigned seed = static_cast<unsigned>(std::hash<std::string>()(name));
  for (int i = 0; i < 4 && left > 0; ++i) {
    const std::uint64_t piece = small[i] < left ? small[i] : left;
    writeData(data / smallNames[i], piece, seed++);
    left -= piece;
  }
  const std::uint64_t large[] = {left * 55 / 95, left * 25 / 95};
  writeData(data / "north.dat", large[0], seed++);
  writeData(data / "south.dat", large[1], seed++);
  // Takes the remainder, so that the rounding of the two divisions is made up and the files add up
  // to `size`: 951928 splits into 551116, 250507 and 150305.
  writeData(data / "east.dat", left - large[0] - large[1], seed++);
}

// Only whole groups are made: 250 directories become 200. `directories` must be at least 100, or
// the returned path names a folder that was not made.
std::u16string makeDeviceTree(const fs::path& top, int directories) {
  const int groups = directories / groupSize;
  const int libraryGroup = groups / 2;
  for (int g = 0; g < groups; ++g) {
    const fs::path group = top / numbered("Folder", g, 4);
    fillDirectory(group, false);
    for (int m = 0; m < 9; ++m) {
      const fs::path middle = group / numbered("Sub", m, 1);
      fillDirectory(middle, false);
      for (int leaf = 0; leaf < 10; ++leaf) {
        // The library's mods.d takes the place of Item00 in the middle group's Sub0, so the count
        // of directories stays the same.
        const bool library = g == libraryGroup && m == 0 && leaf == 0;
        fillDirectory(middle / (library ? "mods.d" : numbered("Item", leaf, 2)), library);
      }
    }
  }
  const std::string folder = numbered("Folder", libraryGroup, 4);
  return u"\\" + std::u16string(folder.begin(), folder.end()) + u"\\Sub0\\";
}

std::uint64_t entriesOfDeviceTree(int directories) {
  const int made = directories / groupSize * groupSize;
  // Each directory counts once for itself and once for each of its files: 250 asked for gives 200
  // made and 1200 entries.
  return static_cast<std::uint64_t>(made) * (1 + filesPerDirectory);
}

pid_t start(const std::vector<std::string>& argv, const fs::path& directory) {
  // posix_spawnp wants writable, null-terminated arguments; the pointers lead into these copies,
  // which must outlive the call.
  std::vector<std::string> copies(argv);
  std::vector<char*> arguments;
  for (std::string& argument : copies) arguments.push_back(argument.data());
  arguments.push_back(nullptr);

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  // Changes the directory in the child alone; the benchmark's own stays as it is.
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(actions.get(), directory.c_str());
  pid_t pid = 0;
  if (posix_spawnp(&pid, arguments[0], actions.get(), nullptr, arguments.data(), environ) != 0)
    return -1;
  return pid;
}

int finish(pid_t pid, rusage* usage) {
  // A failed start arrives here as -1, which wait4 would take to mean any child.
  if (pid < 0) return -1;
  int status = 0;
  rusage ignored;
  if (wait4(pid, &status, 0, usage != nullptr ? usage : &ignored) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& argv, const fs::path& directory) {
  return finish(start(argv, directory));
}

void removeTree(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  require(!error, "cannot remove " + path.string());
}

void resetWholeRun(const fs::path& folder, const std::string& downloader) {
  // Removed before the copy, since cp -r into an existing device/ would put the template inside
  // it.
  removeTree(folder / "device");
  removeTree(folder / "desk");
  require(run({"cp", "-r", (folder / "template").string(), (folder / "device").string()}) == 0,
          "cannot copy the device template");
  const fs::path program = folder / "desk" / "InstallManager.exe";
  fs::create_directories(program.parent_path());
  writeText(program, downloader);
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
}

}  // namespace zm::bench
