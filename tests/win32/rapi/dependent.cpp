// Makes this variant of rapi.dll import folderprobe.dll: the loader must find
// that library before this one can run at all.
extern "C" __declspec(dllimport) int folderProbe();

extern "C" int folderDependency() { return folderProbe(); }
