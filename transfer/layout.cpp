// The builders of the layout's paths and the tests of its names.

#include "transfer/layout.h"

#include <type_traits>

#include "platform/CaseFold.h"
#include "transfer/paths.h"
#include "transfer/text.h"

namespace zm {

namespace {

// The configuration folder as it follows a library root, on the device or
// on the desktop: "mods.d\\".
constexpr auto configurationPart = widened(layout::configurationFolder + layout::separator);
// The configuration folder as the last name of a device directory: "\\mods.d\\".
constexpr auto configurationTail = layout::deviceSeparator + configurationPart;
constexpr auto deviceConfigurationSuffix = widened(layout::configurationSuffix);
// Local directories come without a closing separator, so this tail brings one; the device's
// pattern adds the wildcard alone, because its directories already end in a separator.
constexpr auto localListingTail = layout::separator + layout::wildcard;
constexpr auto deviceWildcard = widened(layout::wildcard);
constexpr auto deviceRunMarkName = widened(layout::runMarkName);
constexpr auto wideConfigurationFolder = widened(layout::configurationFolder);
constexpr auto wideDataFolder = widened(layout::dataFolder);

// True when the `length` characters at `text` are those of `name`, letters
// in any case.
template <typename Char>
bool sameNoCase(const Char* text, const char16_t* name, std::size_t length) {
  // Both sides are folded, so neither has to arrive in a given case. Going through the unsigned
  // type keeps a narrow character above 127 from being sign-extended to a different wide value
  // before the fold.
  for (std::size_t i = 0; i < length; ++i)
    if (foldCase(static_cast<std::make_unsigned_t<Char>>(text[i])) != foldCase(name[i]))
      return false;
  return true;
}

// True when `text` is the whole of `name`, letters in any case.
template <std::size_t Size>
bool isName(const char* text, const LayoutName<char16_t, Size>& name) {
  // The lengths are compared first: sameNoCase reads `name.length` characters without looking for
  // a terminator, so a shorter text must not reach it.
  return std::char_traits<char>::length(text) == name.length &&
         sameNoCase(text, name.c_str(), name.length);
}

template <typename Path>
void appendLocalConfigurationFile(Path& path, const DeviceChar* name) {
  appendOrRefuse(path, {configurationPart.c_str(), name});
}

}  // namespace

bool localListingPattern(LocalListingPattern& pattern, const char* directory) {
  if (!pattern.path.assign(directory) || !pattern.path.append(localListingTail.c_str()))
    return false;
  // Only the wildcard is taken off, so the separator stays counted: "modules" becomes
  // "modules\\*", 9 characters, with a directory length of 8. When the pattern does not fit, this
  // length is left as it was.
  pattern.directoryLength = pattern.path.length() - layout::wildcard.length;
  return true;
}

void localListingPatternOrRefuse(LocalListingPattern& pattern, const char* directory) {
  // appendOrRefuse adds to what the path holds, so a pattern used before must be emptied first.
  pattern.path.clear();
  appendOrRefuse(pattern.path, {directory, localListingTail.c_str()});
  pattern.directoryLength = pattern.path.length() - layout::wildcard.length;
}

bool deviceListingPattern(DeviceListingPattern& pattern, const DeviceChar* directory) {
  if (!pattern.path.assign(directory) || !pattern.path.append(deviceWildcard.c_str())) return false;
  // For the top, "\\" becomes "\\*" and the directory length is 1.
  pattern.directoryLength = pattern.path.length() - deviceWildcard.length;
  return true;
}

void deviceConfigurationFolder(WidePath& path, const DeviceChar* library) {
  appendOrRefuse(path, {library, configurationPart.c_str()});
}

void deviceConfigurationFolderEntry(WidePath& path, const DeviceChar* library) {
  constexpr auto folder = widened(layout::configurationFolder);
  appendOrRefuse(path, {library, folder.c_str()});
}

void deviceConfigurationFile(WidePath& path, const DeviceChar* library, const DeviceChar* name) {
  appendOrRefuse(path, {library, configurationPart.c_str(), name});
}

void deviceRunMark(WidePath& path, const DeviceChar* library) {
  appendOrRefuse(path, {library, deviceRunMarkName.c_str()});
}

void deviceDataFolder(WidePath& path, const DeviceChar* library, const NarrowPath& folder) {
  // `folder` carries no closing separator of its own; the last part adds it, as users of device
  // directories expect.
  appendOrRefuse(path, {library, toWide(folder.c_str()), layout::deviceSeparator.c_str()});
}

std::u16string deviceDataFolderName(const std::u16string& library, const NarrowPath& folder) {
  return library + toWide(folder.c_str()) + layout::deviceSeparator.c_str();
}

bool isConfigurationFolder(const WidePath& directory) {
  // Without this check the subtraction below would wrap for a short directory and the comparison
  // would start outside the path. The tail's leading separator makes the whole last name count:
  // "\\oldmods.d\\" does not match.
  if (directory.length() < configurationTail.length) return false;
  return sameNoCase(directory.c_str() + directory.length() - configurationTail.length,
                    configurationTail.c_str(), configurationTail.length);
}

std::size_t libraryRootLength(const WidePath& directory) {
  // Valid only for a directory that isConfigurationFolder accepts; a shorter one would wrap. The
  // separator before the folder's name stays with the root: "\\Books\\mods.d\\" has 14 characters,
  // less 7 leaves "\\Books\\".
  return directory.length() - configurationPart.length;
}

bool isConfigurationName(const DeviceChar* name) {
  const std::size_t length = std::char_traits<DeviceChar>::length(name);
  // A name that is just the suffix passes, as the search's wildcard may stand for nothing.
  if (length < deviceConfigurationSuffix.length) return false;
  return sameNoCase(name + length - deviceConfigurationSuffix.length,
                    deviceConfigurationSuffix.c_str(), deviceConfigurationSuffix.length);
}

void localConfigurationFile(NarrowPath& path, const DeviceChar* name) {
  appendLocalConfigurationFile(path, name);
}

void localConfigurationFile(WidePath& path, const DeviceChar* name) {
  appendLocalConfigurationFile(path, name);
}

bool namesConfigurationFolder(const char* part, std::size_t length) {
  while (length > 0 && (part[length - 1] == '.' || part[length - 1] == ' ')) --length;
  constexpr auto folder = widened(layout::configurationFolder);
  // `part` need not end after `length` characters, so the trimmed count decides: "mods.d. " goes
  // from 8 to 6 and matches, while a part of only dots and blanks shrinks to 0 and does not.
  return length == folder.length && sameNoCase(part, folder.c_str(), length);
}

// Unlike namesConfigurationFolder, this trims nothing: "MODULES" matches, "modules." does not.
bool isDataFolder(const char* directory) { return isName(directory, widened(layout::dataFolder)); }

bool isConfigurationFolderName(const char* name) {
  return isName(name, widened(layout::configurationFolder));
}

bool isMarkerName(const char* name) { return isName(name, widened(layout::markerName)); }

bool isRecordName(const char* name) { return isName(name, widened(layout::recordName)); }

LibraryFolderNames libraryFolderNames() {
  // These pointers lead into constants at namespace scope, which outlive the call; arrays local to
  // this function would be gone once it returns.
  return {wideConfigurationFolder.c_str(), wideDataFolder.c_str()};
}

}  // namespace zm
