// A teacher's hand on the program's window, through XTEST (as a mouse and a keyboard would):
// pointer moves, clicks, wheel steps and typed letters at points of a process's window.
//
//   window_input --pid PID move X Y
//   window_input --pid PID click X Y
//   window_input --pid PID wheel X Y STEPS [--up] [--interval-ms MS]
//   window_input --pid PID type TEXT [--interval-ms MS]
//
// X and Y are in the window's pixels. Prints one line: "at <ms>", the wall clock (ms since
// the epoch, as the page's performance.timeOrigin + performance.now()) when the first event
// was sent, then "end <ms>" when the last was. Letters a-z, digits and spaces only.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "xtest_window.h"

namespace {

double epoch_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int usage() {
  std::fprintf(stderr,
               "usage: window_input --pid PID (move X Y | click X Y | wheel X Y STEPS [--up] "
               "[--interval-ms MS] | type TEXT [--interval-ms MS])\n");
  return 2;
}

void pause_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) != "--pid") return usage();
  const auto pid = static_cast<pid_t>(std::atoi(argv[2]));
  const std::string action = argv[3];
  int interval_ms = 0;
  bool up = false;
  std::string args[3];
  int positional = 0;
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--up") {
      up = true;
    } else if (a == "--interval-ms" && i + 1 < argc) {
      interval_ms = std::atoi(argv[++i]);
    } else if (positional < 3) {
      args[positional++] = a;
    } else {
      return usage();
    }
  }
  const int needed = action == "type" ? 1 : action == "wheel" ? 3 : 2;
  if (pid <= 0 || positional != needed) return usage();

  Display* d = nullptr;
  Window window = 0;
  if (!bench::open_program_window(pid, d, window)) return 1;

  double at = 0;
  if (action == "type") {
    const std::string& text = args[0];
    for (size_t i = 0; i < text.size(); ++i) {
      char name[2] = {text[i], 0};
      KeySym sym = text[i] == ' ' ? XK_space : XStringToKeysym(name);
      KeyCode code = XKeysymToKeycode(d, sym);
      if (code == 0) {
        std::fprintf(stderr, "no key code for '%c'\n", text[i]);
        return 1;
      }
      if (i == 0) at = epoch_ms();
      XTestFakeKeyEvent(d, code, True, CurrentTime);
      XTestFakeKeyEvent(d, code, False, CurrentTime);
      XSync(d, False);
      if (i + 1 < text.size()) pause_ms(interval_ms);
    }
  } else {
    int x = std::atoi(args[0].c_str());
    int y = std::atoi(args[1].c_str());
    int root_x = 0;
    int root_y = 0;
    Window child;
    XTranslateCoordinates(d, window, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
    if (action != "move" && action != "click" && action != "wheel") return usage();
    XTestFakeMotionEvent(d, -1, root_x, root_y, CurrentTime);
    XSync(d, False);
    if (action == "move") {
      at = epoch_ms();
    } else if (action == "click") {
      // A pointer that has just arrived is seen before the press, as a hand's would be.
      pause_ms(50);
      at = epoch_ms();
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
      XSync(d, False);
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      XSync(d, False);
    } else {
      pause_ms(50);
      const unsigned button = up ? 4 : 5;
      const int steps = std::atoi(args[2].c_str());
      for (int i = 0; i < steps; ++i) {
        if (i == 0) at = epoch_ms();
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XSync(d, False);
        if (i + 1 < steps) pause_ms(interval_ms);
      }
    }
  }
  std::printf("at %.1f end %.1f\n", at, epoch_ms());
  XCloseDisplay(d);
  return 0;
}
