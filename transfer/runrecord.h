#pragma once

// The run's record beside the marker: what a run that breaks off after the
// download program started leaves for the next start. Reaches the desktop
// through LocalServices alone.

#include <string>

#include "transfer/devicelibrary.h"

namespace zm {

// The record a run keeps beside the working library's marker from just
// before the download program starts: the catalogue before it (see
// ConfOrigin). A working library left behind with it holds what the download
// program made, to be finished by the next start; one left without it broke
// off before the download program and holds nothing newer than the device.

enum class RecordReading {
  none,        // no record: the download program never started
  read,        // the catalogue was recorded whole
  unreadable,  // the download program may have started; what it was given is unknown
  sent,        // every module was sent: what the cleanup left is no download
};

// Reads the record: its catalogue into `libraries.origins`, into `root` the
// root new modules went to and into `id` the run's id, the mark's (see
// devicemark.h). All stay as they were unless it is read whole.
RecordReading readRunRecord(DeviceLibraries& libraries, WidePath& root, std::string& id);

// Writes the record of the libraries' catalogue and root and of the run's id
// whole, in place of any record before it; a box when it cannot.
void writeRunRecord(const DeviceLibraries& libraries, const std::string& id);

// Writes, in place of the record, that every module was sent; a box when it
// cannot.
void writeSentRecord();

}  // namespace zm
