#pragma once

// The boxes the failure tables expect, each as a pattern of what the stand-in
// error box writes, named for the operation whose failure shows it.

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/TestSupport.h"
#include "transfer/messages.h"
#include "transfer/remedies.h"

namespace zm {

// The boxes of the failure tables, for the operation whose failure shows them.
namespace box {
inline const std::string cannotConnect =
    boxOnStderr(messages::connectFailed, messages::cannotConnect);
inline const std::string noAnswer = boxOnStderr(messages::answerFailed, messages::noAnswer);
inline const std::string cannotList =
    boxOnStderr(messages::listingFailed, messages::cannotReadDevice);
inline const std::string cannotOpenOnDevice =
    boxOnStderr(messages::processFailed, messages::cannotOpenOnDevice);
inline const std::string cannotReadDevice =
    boxOnStderr(messages::processFailed, messages::cannotReadDevice);
inline const std::string cannotWriteDevice =
    boxOnStderr(messages::processFailed, messages::cannotWriteDevice);
inline const std::string cannotWritePc =
    boxOnStderr(messages::processFailed, messages::cannotWritePc);
inline const std::string cannotReadModsD =
    boxOnStderr(messages::processFailed, messages::cannotReadModsD);
inline const std::string cannotOpenSource =
    boxOnStderr(messages::processFailed, messages::cannotOpenSource);
inline const std::string cannotReadSource =
    boxOnStderr(messages::processFailed, messages::cannotReadSource);
inline const std::string firstCatalogue =
    boxOnStderr(messages::processFailed, messages::firstCatalogue);
inline const std::string secondCatalogue =
    boxOnStderr(messages::processFailed, messages::secondCatalogue);
inline const std::string moduleListing =
    boxOnStderr(messages::moduleFailed, messages::cannotReadModule);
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
inline std::string activate() {
  return boxOnStderr(
      messages::processFailed,
      messages::cannotActivate + wrappedPath(std::filesystem::current_path().string(), boxWidth));
}
inline const std::string noDataPath = boxOnStderr(messages::processFailed, messages::noDataPath);
inline const std::string elevationDeclined =
    boxOnStderr(messages::processFailed, messages::elevationDeclined);
inline const std::string anotherDevice =
    boxOnStderr(messages::processFailed, messages::anotherDevice);
inline const std::string downloaderCrashed =
    boxOnStderr(messages::processFailed, messages::downloaderCrashed);
inline const std::string foreignLibrary =
    boxOnStderr(messages::processFailed, messages::foreignLibrary);
inline const std::string alreadyRunning =
    boxOnStderr(messages::processFailed, messages::alreadyRunning);
inline const std::string downloaderStillOpen =
    boxOnStderr(messages::processFailed, messages::downloaderStillOpen);
// The cleanup's box for the local path `path`, written with "\\".
inline std::string cannotDelete(const std::string& path) {
  return boxOnStderr(messages::processFailed,
                     messages::cannotDeleteBefore + path + messages::cannotDeleteAfter);
}
// The box of a removal the device refused, for the module `name`.
inline std::string cannotRemove(const std::string& name) {
  return boxOnStderr(messages::processFailed, messages::cannotRemoveModule + name);
}
}  // namespace box

}  // namespace zm
