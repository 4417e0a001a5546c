/*
 * Ties the platform's folder device to one object's lifetime: the constructor names the folder in
 * the environment before it connects and ends the benchmark run if that fails, and the destructor
 * disconnects.
 */
#include "bench/FolderConnection.h"

#include <cstdlib>

#include "bench/BenchSupport.h"
#include "platform/DeviceAccess.h"
#include "platform/LocalServices.h"
#include "transfer/layout.h"

namespace zm::bench {

FolderConnection::FolderConnection(const std::filesystem::path& folder) {
  setenv("ZMINSTALL_DEVICE", folder.c_str(), 1);
  DeviceInitRecord record = connectionRecord();
  deviceAccess().nameLibraryFolders(libraryFolderNames());
  require(deviceAccess().deviceConnect(&record) >= 0 &&
              localServices().waitForEvent(record.event, 0) && record.result >= 0,
          "cannot connect to the folder device " + folder.string());
}

FolderConnection::~FolderConnection() { deviceAccess().deviceDisconnect(); }

}  // namespace zm::bench
