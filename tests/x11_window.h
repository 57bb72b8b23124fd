#pragma once
// Looking at the program's window from outside, as a window manager would.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

std::string window_name(Display* d, Window w);
unsigned long window_pid(Display* d, Window w);
// The mapped top-level windows of process `pid`.
std::vector<Window> windows_of(Display* d, pid_t pid);
// Waits up to `seconds` for a window of `pid`; 0 when none appeared.
Window wait_for_window(Display* d, pid_t pid, double seconds);
// What a window manager's close button sends (WM_DELETE_WINDOW).
void request_close(Display* d, Window w);

}  // namespace testing_support
