// Presses the close button of a process's window, as a window manager would:
//   x_close_window <pid>   (exit 0 when the request was sent, 1 when no window was found)
#include <cstdio>
#include <cstdlib>

#include "x11_window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x_close_window <pid>\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  Window w = testing_support::wait_for_window(d, static_cast<pid_t>(std::atol(argv[1])), 10);
  if (w) testing_support::request_close(d, w);
  XCloseDisplay(d);
  return w ? 0 : 1;
}
