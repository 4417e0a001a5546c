#pragma once

// What a failure table expects on stderr where the box names the folder the
// case runs in.

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/TestSupport.h"
#include "transfer/boxes.h"
#include "transfer/remedies.h"

namespace zm {

namespace box {

// What a case expects on stderr, made as the case runs: a text fixed in
// advance, or one that names the folder the case runs in.
class ExpectedText {
 public:
  ExpectedText(std::string text) : make([text] { return text; }) {}
  ExpectedText(std::string (*inTheFolder)()) : make(inTheFolder) {}
  std::string operator()() const { return make(); }

 private:
  std::function<std::string()> make;
};

// The download program's box, naming the folder the run is in.
inline std::string cannotActivateHere() {
  return boxOnStderr(boxes::cannotActivate,
                     wrappedPath(std::filesystem::current_path().string(), boxWidth));
}

}  // namespace box

}  // namespace zm
