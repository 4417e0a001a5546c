// The run's position, handed to the installed progress, and its texts.

#include "transfer/progress.h"

namespace zm {

namespace {

// Held but not owned: nothing here deletes it, so the installer must call useProgress(nullptr)
// before destroying the object.
Progress* installed = nullptr;
RunPosition position;

void tell() {
  if (installed != nullptr) installed->update(position);
}

// An amount of bytes as the user reads it: whole bytes and KB, MB with a tenth.
std::string amount(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  if (bytes < 1024 * 1024) return std::to_string(bytes / 1024) + " KB";
  // Tenths are counted in whole numbers and cut, not rounded: 1600000 bytes give 16000000 /
  // 1048576 = 15, shown as "1.5 MB".
  const std::uint64_t tenths = bytes * 10 / (1024 * 1024);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

std::string ofHowMany(const RunPosition& at) {
  return std::to_string(at.module) + " of " + std::to_string(at.modules);
}

}  // namespace

// Tells nothing by itself: a newly installed progress first hears of the position, kept even while
// none was installed, at the next step.
void useProgress(Progress* progress) { installed = progress; }

void enterPhase(Phase phase) {
  // Clears the module, its name and its bytes, so that none of them carries over into the new
  // phase.
  position = RunPosition{};
  position.phase = phase;
  tell();
}

void beginModule(Phase phase, std::size_t module, std::size_t modules, const std::string& name) {
  position.phase = phase;
  position.module = module;
  position.modules = modules;
  position.name = name;
  position.bytesSent = 0;
  tell();
}

void addBytesSent(std::uint32_t bytes) {
  // The sum is 64 bits wide, so pieces counted in 32 bits can add up past 4 GB without wrapping.
  position.bytesSent += bytes;
  tell();
}

void stillWorking() { tell(); }

std::string progressText(const RunPosition& at) {
  switch (at.phase) {
    case Phase::readingDevice:
      return "Reading the modules on your handheld device.";
    case Phase::waitingForDownloader:
      return "InstallManager is open. When you have made your changes, please close it.";
    case Phase::sending:
      return "Sending module " + ofHowMany(at) + ":\n" + at.name + "\n" + amount(at.bytesSent) +
             " sent";
    case Phase::removing:
      return "Removing module " + ofHowMany(at) + ":\n" + at.name;
    case Phase::cleaningUp:
      return "All modules are on your handheld device. Cleaning up here.";
  }
  // Reached only by a value outside the enumerators, since each phase returns above.
  return {};
}

}  // namespace zm
