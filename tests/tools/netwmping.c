/* Asks a top-level window what a window manager asks to tell a hung one:
 * "netwmping WINDOW-ID" sends it _NET_WM_PING and waits a second for its
 * answer, which comes back to the root window. Exits 0 when it answered,
 * 2 when it did not. */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long elapsedMilliseconds(const struct timespec* since) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since->tv_sec) * 1000 + (now.tv_nsec - since->tv_nsec) / 1000000;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: netwmping WINDOW-ID\n");
    return 1;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "netwmping: cannot open the display\n");
    return 1;
  }
  const Window window = (Window)strtoul(argv[1], NULL, 0);
  const Window root = DefaultRootWindow(display);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  /* Notify alone: redirecting would make this the window manager. */
  XSelectInput(display, root, SubstructureNotifyMask);
  /* A stamp of this probe's own tells its answer from any other. */
  const long stamp = (long)(time(NULL) & 0x7fffffff);
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)ping;
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = (long)window;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent answer;
      XNextEvent(display, &answer);
      if (answer.type == ClientMessage && answer.xclient.message_type == protocols &&
          (Atom)answer.xclient.data.l[0] == ping && answer.xclient.data.l[1] == stamp &&
          (Window)answer.xclient.data.l[2] == window)
        return 0;
    }
    const long left = 1000 - elapsedMilliseconds(&start);
    if (left <= 0) return 2;
    struct pollfd watched = {ConnectionNumber(display), POLLIN, 0};
    poll(&watched, 1, (int)left);
  }
}
