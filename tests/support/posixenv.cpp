// setenv and unsetenv for the Windows build of the tests, on _putenv_s.
#include "tests/support/posixenv.h"

#include <cstdlib>

int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

// An empty value removes the variable from the environment.
int unsetenv(const char* name) { return _putenv_s(name, ""); }
