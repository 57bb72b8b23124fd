#pragma once
// The display and the window of a running program, to send it input through XTEST as a
// teacher's keyboard and mouse would.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/types.h>

#include <cstdio>

#include "x11_window.h"

namespace bench {

// Opens the display and waits for a window of `pid`; false, having said why, when there is no
// display, no such window or no XTEST.
inline bool open_program_window(pid_t pid, Display*& d, Window& window) {
  d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return false;
  }
  window = testing_support::wait_for_window(d, pid, 5);
  if (window == 0) {
    std::fprintf(stderr, "no window of process %d\n", static_cast<int>(pid));
    return false;
  }
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    std::fprintf(stderr, "the display has no XTEST\n");
    return false;
  }
  return true;
}

}  // namespace bench
