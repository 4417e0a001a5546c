#pragma once

// The names of the library's layout, on the device and in the local working
// library, and the builders of its paths and listing patterns. Pure
// computation on names; path builders refuse through the error box.

#include <cstddef>
#include <string>

#include "platform/DeviceAccess.h"
#include "transfer/PathBuffer.h"

namespace zm {

// A name of the library's layout, or names joined, held whole at compile
// time: its length comes from its text, never from a count by hand.
template <typename Char, std::size_t Size>
struct LayoutName {
  static constexpr std::size_t length = Size - 1;
  Char text[Size] = {};
  constexpr const Char* c_str() const { return text; }
};

template <typename Char, std::size_t Size>
constexpr LayoutName<Char, Size> layoutName(const Char (&text)[Size]) {
  LayoutName<Char, Size> name;
  for (std::size_t i = 0; i < Size; ++i) name.text[i] = text[i];
  return name;
}

template <typename Char, std::size_t First, std::size_t Second>
constexpr LayoutName<Char, First + Second - 1> operator+(const LayoutName<Char, First>& first,
                                                         const LayoutName<Char, Second>& second) {
  LayoutName<Char, First + Second - 1> joined;
  for (std::size_t i = 0; i < First - 1; ++i) joined.text[i] = first.text[i];
  for (std::size_t i = 0; i < Second; ++i) joined.text[First - 1 + i] = second.text[i];
  return joined;
}

// The device's form of a layout name: the names are ASCII.
template <std::size_t Size>
constexpr LayoutName<char16_t, Size> widened(const LayoutName<char, Size>& narrow) {
  LayoutName<char16_t, Size> wide;
  for (std::size_t i = 0; i < Size; ++i) wide.text[i] = static_cast<char16_t>(narrow.text[i]);
  return wide;
}

namespace layout {

// The separator between a path's names, on the desktop and on the device;
// both read "/" as it too.
constexpr auto separator = layoutName("\\");
constexpr char separatorCharacter = separator.text[0];
constexpr char otherSeparator = '/';
constexpr auto deviceSeparator = widened(separator);
// The device's top directory: the separator alone.
constexpr auto deviceTop = deviceSeparator;
// What a listing pattern ends in to find every entry of its directory.
constexpr auto wildcard = layoutName("*");
// The program files in the folder the tool starts in: the reader's own
// program, whose folder is no place for a working library, and the download
// program, with the command line it is started with.
constexpr auto readerProgram = layoutName("Quill.exe");
constexpr auto downloaderProgram = layoutName("InstallManager.exe");
constexpr auto downloaderCommandLine = layoutName("Install Manager.exe");
// A library's index: one configuration file per module.
constexpr auto configurationFolder = layoutName("mods.d");
constexpr auto configurationSuffix = layoutName(".conf");
// The local working library's folder of module data, where the marker lies.
constexpr auto dataFolder = layoutName("modules");
// The working library's marker: made in `modules` before anything else of
// the library and deleted after everything else, so that folders that lack
// it, and hold something, are someone else's library.
constexpr auto markerName = layoutName("ZMInstallMGR.working");
constexpr auto markerPath = dataFolder + separator + markerName;
// Beside the marker, from just before the download program starts: what a
// run that breaks off after that needs to be finished by the next start.
constexpr auto recordName = layoutName("ZMInstallMGR.record");
constexpr auto recordPath = dataFolder + separator + recordName;
// Files being written whole before they replace the ones they are for: the
// record, and a configuration file copied down. Each is gone again before
// anything is sent; no catalogue lists the latter, and no module's data lies
// in the configuration folder.
constexpr auto newRecordName = recordName + layoutName(".new");
constexpr auto newRecordPath = dataFolder + separator + newRecordName;
constexpr auto newFilePath = configurationFolder + separator + layoutName("ZMInstallMGR.new");
// The mark a run leaves on the device it works on, in the root of the library
// it writes to, beside mods.d and never in it: the run's id, which its record
// keeps, so that a start finishing that run tells its device from another.
constexpr auto runMarkName = layoutName("ZMInstallMGR.run");
// The search of the local configuration folder for the catalogue.
constexpr auto cataloguePattern = configurationFolder + separator + wildcard + configurationSuffix;

}  // namespace layout

// True for either separator of a path, on the desktop or on the device.
template <typename Char>
constexpr bool isSeparator(Char c) {
  return c == static_cast<Char>(layout::separatorCharacter) ||
         c == static_cast<Char>(layout::otherSeparator);
}

// The pattern that lists the entries of a directory, and the length of the
// directory in it, its closing separator included: the path of an entry
// found replaces the wildcard.
template <typename Path>
struct ListingPattern {
  Path path;
  std::size_t directoryLength = 0;
};
using LocalListingPattern = ListingPattern<NarrowPath>;
using DeviceListingPattern = ListingPattern<WidePath>;

// The pattern of the local directory `directory` (without a closing
// separator); false when it would not fit.
bool localListingPattern(LocalListingPattern& pattern, const char* directory);
// The same, a pattern that will not fit refused with its box.
void localListingPatternOrRefuse(LocalListingPattern& pattern, const char* directory);
// The pattern of the device directory `directory` (ending in "\\"); false
// when it would not fit.
bool deviceListingPattern(DeviceListingPattern& pattern, const DeviceChar* directory);

// Device side: paths below the library root `library` (ending in "\\"). Each
// builder appends to `path` or refuses, with its box, a path that will not fit.

// The library's configuration folder, ending in "\\".
void deviceConfigurationFolder(WidePath& path, const DeviceChar* library);
// The same folder as a listing finds it, as an entry of the library root:
// without its closing separator.
void deviceConfigurationFolderEntry(WidePath& path, const DeviceChar* library);
// The configuration file `name` of the library.
void deviceConfigurationFile(WidePath& path, const DeviceChar* library, const DeviceChar* name);
// The run's mark in the library `library`.
void deviceRunMark(WidePath& path, const DeviceChar* library);
// A module's data folder, ending in "\\": `folder` is a data directory below
// the library root (see DataDirectory).
void deviceDataFolder(WidePath& path, const DeviceChar* library, const NarrowPath& folder);
// The same folder's name, for comparing folders rather than opening one.
std::u16string deviceDataFolderName(const std::u16string& library, const NarrowPath& folder);

// True when the device directory (ending in "\\") has the configuration
// folder's name, in any case, as its own last name.
bool isConfigurationFolder(const WidePath& directory);
// The length of the library root that holds the configuration folder
// `directory` (see isConfigurationFolder).
std::size_t libraryRootLength(const WidePath& directory);
// True for the names the catalogue's search finds, letters in any case.
bool isConfigurationName(const DeviceChar* name);

// Local side: the working library lies in the current directory.

// The configuration file `name` of the local configuration folder, in either width.
void localConfigurationFile(NarrowPath& path, const DeviceChar* name);
void localConfigurationFile(WidePath& path, const DeviceChar* name);

// True when the first `length` characters of `part` name the configuration
// folder, in any case. The desktop and the device both ignore dots and
// blanks at the end of a name, so "mods.d." names it too.
bool namesConfigurationFolder(const char* part, std::size_t length);

// True for the local data folder itself, in any case: it is there in every
// run, whether a module's download put anything in it or not.
bool isDataFolder(const char* directory);
// True for the local configuration folder's name, in any case.
bool isConfigurationFolderName(const char* name);
// True for the names of the marker and of the record, in any case.
bool isMarkerName(const char* name);
bool isRecordName(const char* name);

// The names of a library's folders, for the device to keep its connection
// out of them.
LibraryFolderNames libraryFolderNames();

}  // namespace zm
