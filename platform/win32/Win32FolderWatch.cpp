// No watch here: a folder device on Windows keeps its index by the folders'
// stamps alone.
#include "platform/FolderIndex.h"

namespace zm {

std::unique_ptr<FolderWatch> platformFolderWatch() { return nullptr; }

}  // namespace zm
