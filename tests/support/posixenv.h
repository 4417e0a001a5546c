#pragma once

// The POSIX environment calls the unit tests use, for their Windows build.
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
