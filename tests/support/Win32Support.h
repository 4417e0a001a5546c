#pragma once

// What the Windows tests need of the Windows side, run under wine.

#include <filesystem>
#include <string>

namespace zm {

// The folder that holds this test program, and the test tools beside it.
std::filesystem::path programFolder();

// Makes `link`, a path relative to the current directory, a link to the
// directory `target` (relative to the link's folder, "/" as separator) the one
// way wine can: a Unix symbolic link, made by starting the Unix program ln,
// which wine lists as a directory reparse point, the way Windows lists a
// junction. False where that cannot be done.
bool makeDirectoryLink(const std::string& target, const std::string& link);
// Removes such a link, if it is there: wine cannot through the Windows calls.
bool removeDirectoryLink(const std::string& link);

}  // namespace zm
