/* Preloaded into the program under test: every write to a file below the
 * folder that ZMTEST_SLOW_FOLDER names takes ZMTEST_SLOW_MICROSECONDS for
 * each KiB it writes, as a slow storage card does, so that a test can stop
 * the program in the middle of an upload; with ZMTEST_SLOW_REMOVALS, each
 * removal of a file there takes that many microseconds, so that it can stop
 * the program in the middle of a module's removal; with ZMTEST_SLOW_LISTINGS,
 * each listing of a folder there (opendir, or fdopendir as the C++ library
 * lists) takes that many, as over a slow link; and
 * with ZMTEST_SLOW_LOCAL_REMOVALS, each unlink of a relative path (the
 * program's own working library) takes that many. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

/* The path that the open file `fd` names, in `target`; false when it has none. */
static int pathOf(int fd, char* target, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, size - 1);
  if (length <= 0) return 0;
  target[length] = 0;
  return 1;
}

static void pace(int fd, size_t bytes) {
  const char* folder = getenv("ZMTEST_SLOW_FOLDER");
  const char* pause = getenv("ZMTEST_SLOW_MICROSECONDS");
  if (folder == NULL || pause == NULL || bytes == 0) return;
  char target[4096];
  if (!pathOf(fd, target, sizeof target)) return;
  if (strncmp(target, folder, strlen(folder)) != 0) return;
  usleep((useconds_t)(strtoul(pause, NULL, 10) * bytes / 1024));
}

int remove(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
  const char* folder = getenv("ZMTEST_SLOW_FOLDER");
  const char* pause = getenv("ZMTEST_SLOW_REMOVALS");
  if (folder != NULL && pause != NULL && strncmp(path, folder, strlen(folder)) == 0)
    usleep((useconds_t)strtoul(pause, NULL, 10));
  return real(path);
}

ssize_t write(int fd, const void* data, size_t size) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  pace(fd, size);
  return real(fd, data, size);
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
  static ssize_t (*real)(int, const struct iovec*, int);
  if (real == NULL) real = (ssize_t(*)(int, const struct iovec*, int))dlsym(RTLD_NEXT, "writev");
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) bytes += pieces[i].iov_len;
  pace(fd, bytes);
  return real(fd, pieces, count);
}

/* Pauses for the microseconds that the variable `pause` names when `path`
 * lies below ZMTEST_SLOW_FOLDER. */
static void paceBelowFolder(const char* path, const char* pause) {
  const char* folder = getenv("ZMTEST_SLOW_FOLDER");
  const char* microseconds = getenv(pause);
  if (folder != NULL && microseconds != NULL && strncmp(path, folder, strlen(folder)) == 0)
    usleep((useconds_t)strtoul(microseconds, NULL, 10));
}

DIR* opendir(const char* path) {
  static DIR* (*real)(const char*);
  if (real == NULL) real = (DIR * (*)(const char*)) dlsym(RTLD_NEXT, "opendir");
  paceBelowFolder(path, "ZMTEST_SLOW_LISTINGS");
  return real(path);
}

/* The C++ library lists a folder through a descriptor that it opened itself. */
DIR* fdopendir(int fd) {
  static DIR* (*real)(int);
  if (real == NULL) real = (DIR * (*)(int)) dlsym(RTLD_NEXT, "fdopendir");
  char target[4096];
  if (pathOf(fd, target, sizeof target)) paceBelowFolder(target, "ZMTEST_SLOW_LISTINGS");
  return real(fd);
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  const char* pause = getenv("ZMTEST_SLOW_LOCAL_REMOVALS");
  if (pause != NULL && path[0] != '/') usleep((useconds_t)strtoul(pause, NULL, 10));
  return real(path);
}
