#pragma once

// Where a run is, told to whoever shows it: the phase and, while modules are
// sent or removed, which module of how many and how much of it has gone.
// The transfer code reports at every step that may take long; the one
// installed decides what to show and how often. Without one, nothing is
// told. Reaches neither the desktop nor the device.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zm {

enum class Phase { readingDevice, waitingForDownloader, sending, removing, cleaningUp };

struct RunPosition {
  Phase phase = Phase::readingDevice;
  std::size_t module = 0;  // counted from 1, while sending and removing
  std::size_t modules = 0;
  std::string name;             // that module's, in the desktop's code page
  std::uint64_t bytesSent = 0;  // of that module
};

class Progress {
 public:
  virtual ~Progress() = default;
  // Called at every step, often with the position unchanged: cheap when it
  // shows nothing.
  virtual void update(const RunPosition& position) = 0;
};

// Installs `progress`; nullptr takes the installed one away.
void useProgress(Progress* progress);

void enterPhase(Phase phase);
// The module `module` of `modules`, named `name`, begins, its count of bytes at 0.
void beginModule(Phase phase, std::size_t module, std::size_t modules, const std::string& name);
void addBytesSent(std::uint32_t bytes);
// One more step where the run is.
void stillWorking();

// What the user reads of `position`; a line breaks only where the text
// itself does: whoever shows it wraps it to its width.
std::string progressText(const RunPosition& position);

}  // namespace zm
