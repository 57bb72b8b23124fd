/*
 * Finds and closes another process's top-level X windows from outside, as a window manager does.
 * windows_of matches direct children of the root by their _NET_WM_PID and viewable state.
 * wait_for_window polls it until it finds a match or the deadline passes, and request_close sends
 * the WM_DELETE_WINDOW message. The first call to windows_of installs an error handler, so windows
 * that vanish mid-scan raise no error.
 */
#include "x11_window.h"

#include <X11/Xatom.h>

#include <chrono>
#include <thread>

namespace testing_support {

std::string window_name(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  // The length 1024 counts 32-bit units; a missing property or another type leaves the name empty.
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

unsigned long window_pid(Display* d, Window w) {
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    // Xlib returns format-32 data as an array of long, so one unsigned long is read; a missing
    // property yields 0.
    if (count == 1) pid = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return pid;
}

namespace {

// A window may go away between listing it and reading its properties (a menu, a closing
// program): that is no failure of the one looking.
XErrorHandler previous_handler = nullptr;

int ignore_vanished(Display* d, XErrorEvent* e) {
  // Every error passes silently when there was no earlier handler.
  if (e->error_code == BadWindow || !previous_handler) return 0;
  return previous_handler(d, e);
}

}  // namespace

std::vector<Window> windows_of(Display* d, pid_t pid) {
  // The static initializer swaps the handler in once per process, on the first call, and it stays
  // for all later calls.
  static const bool tolerant = (previous_handler = XSetErrorHandler(ignore_vanished), true);
  (void)tolerant;
  std::vector<Window> found;
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      // The pid is checked first; IsViewable drops unmapped windows.
      if (window_pid(d, children[i]) == static_cast<unsigned long>(pid) &&
          XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
        found.push_back(children[i]);
      }
    }
    XFree(children);
  }
  return found;
}

Window wait_for_window(Display* d, pid_t pid, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    auto ws = windows_of(d, pid);
    if (!ws.empty()) return ws.front();
    // Polls every 50 ms; a zero or negative timeout returns 0 at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

void request_close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  // Flushes so the message is sent now rather than waiting in the output buffer.
  XFlush(d);
}

}  // namespace testing_support
