// Times a real key press to a file replaced on disk: focuses the window of a process, presses
// a key with Ctrl held through XTEST (as a keyboard would), and waits for the atomic write of
// a file in a folder (its temporary file created, then renamed over the file), seen through
// inotify.
//
//   key_to_file --pid PID --dir DIR [--file settings.json] [--key s] [--timeout-ms 10000]
//   key_to_file --pid PID --focus-only
//
// Prints one line: "created <ms> renamed <ms>", each from the key press (-1 when not seen).
// The window is given the focus first if it does not have it (then waits a second).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "xtest_window.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int usage() {
  std::fprintf(stderr,
               "usage: key_to_file --pid PID (--dir DIR [--file NAME] [--key KEYSYM] "
               "[--timeout-ms MS] | --focus-only)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  pid_t pid = 0;
  std::string dir;
  std::string file = "settings.json";
  std::string key = "s";
  int timeout_ms = 10000;
  int focus_wait_ms = 1000;
  bool focus_only = false;
  for (int i = 1; i < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--focus-only") {
      focus_only = true;
      i -= 1;
    } else if (i + 1 >= argc) {
      return usage();
    } else if (flag == "--pid") {
      pid = static_cast<pid_t>(std::atoi(argv[i + 1]));
    } else if (flag == "--dir") {
      dir = argv[i + 1];
    } else if (flag == "--file") {
      file = argv[i + 1];
    } else if (flag == "--key") {
      key = argv[i + 1];
    } else if (flag == "--timeout-ms") {
      timeout_ms = std::atoi(argv[i + 1]);
    } else {
      return usage();
    }
  }
  if (pid <= 0 || (dir.empty() && !focus_only)) return usage();

  Display* d = nullptr;
  Window window = 0;
  if (!bench::open_program_window(pid, d, window)) return 1;
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  KeyCode letter = XKeysymToKeycode(d, XStringToKeysym(key.c_str()));
  if (ctrl == 0 || letter == 0) {
    std::fprintf(stderr, "no key code for %s\n", key.c_str());
    return 1;
  }

  // Without a window manager nothing gives the window the keyboard but this. A window that
  // takes the focus in redraws: that is no part of the key's time, so it is done first.
  Window focused = 0;
  int revert = 0;
  XGetInputFocus(d, &focused, &revert);
  if (focused != window) {
    XRaiseWindow(d, window);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(focus_wait_ms));
  }
  if (focus_only) return 0;

  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0 || inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    std::perror("inotify");
    return 1;
  }

  XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(d, letter, True, CurrentTime);
  XSync(d, False);
  const auto t0 = std::chrono::steady_clock::now();
  XTestFakeKeyEvent(d, letter, False, CurrentTime);
  XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
  XSync(d, False);

  const std::string temp_prefix = "." + file + ".";
  double created = -1;
  double renamed = -1;
  alignas(inotify_event) char buffer[4096];
  while (renamed < 0) {
    int left = timeout_ms - static_cast<int>(ms_since(t0));
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    double at = ms_since(t0);
    for (ssize_t off = 0; off < n;) {
      auto* e = reinterpret_cast<inotify_event*>(buffer + off);
      std::string name = e->len ? e->name : "";
      if ((e->mask & IN_CREATE) && created < 0 && name.rfind(temp_prefix, 0) == 0) created = at;
      if ((e->mask & IN_MOVED_TO) && name == file) renamed = at;
      off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  std::printf("created %.1f renamed %.1f\n", created, renamed);
  XCloseDisplay(d);
  return renamed < 0 ? 3 : 0;
}
