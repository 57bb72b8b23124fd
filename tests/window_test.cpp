// The real program under an X server: its one window, its exit statuses.
#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "process.h"

using testing_support::Child;

namespace {

std::string window_name(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after,
                         &data) == Success && data) {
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
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success && data) {
    if (count == 1) pid = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return pid;
}

// The mapped top-level windows of process `pid`.
std::vector<Window> windows_of(Display* d, pid_t pid) {
  std::vector<Window> found;
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// What a window manager's close button sends.
void request_close(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    if (!display_) GTEST_SKIP() << "no X display (run under xvfb-run)";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  Display* display_ = nullptr;
};

TEST_F(WindowTest, OpensOneCentredWindowAndExitsZeroWhenClosed) {
  Child app = Child::start(MENTARO_BIN, {});
  Window w = wait_for_window(display_, app.pid(), 30);
  ASSERT_NE(w, 0u) << app.stderr_text();
  EXPECT_EQ(windows_of(display_, app.pid()).size(), 1u);
  EXPECT_EQ(window_name(display_, w), "Tavira AI");

  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, w, &a));
  EXPECT_EQ(a.width, 1366);
  EXPECT_EQ(a.height, 768);
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  int screen_w = DisplayWidth(display_, DefaultScreen(display_));
  int screen_h = DisplayHeight(display_, DefaultScreen(display_));
  EXPECT_NEAR(x, (screen_w - 1366) / 2, 2);
  EXPECT_NEAR(y, (screen_h - 768) / 2, 2);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display_, w, &hints, &supplied));
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 1024);
  EXPECT_EQ(hints.min_height, 700);

  request_close(display_, w);
  auto status = app.wait(20);
  ASSERT_TRUE(status) << "still running after the close request";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(app.stderr_text().find("mentaro"), std::string::npos) << "no native log output";
}

struct Fault {
  const char* step;
  const char* expected_stderr;
};

class StartupFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(StartupFaultTest, EndsWithStatus101AndItsText) {
  Child app = Child::start(MENTARO_FAULTS_BIN, {}, {{"MENTARO_FAULT", GetParam().step}});
  auto status = app.wait(30);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 101);
  EXPECT_NE(app.stderr_text().find(GetParam().expected_stderr), std::string::npos)
      << app.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupFaultTest,
    ::testing::Values(
        Fault{"thread", "unable to create thread with 8MiB stack"},
        Fault{"context", "invalid version: 0.2.x\nthe generated application context failed "
                         "during creation"},
        Fault{"build", "không khởi tạo được ứng dụng webkitgtk: injected fault: no display"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.step); });

TEST(StartupWithoutDisplay, CannotBuildTheApplicationAndEndsWith101) {
  Child app = Child::start(MENTARO_BIN, {}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  auto status = app.wait(30);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 101);
  EXPECT_NE(app.stderr_text().find("không khởi tạo được ứng dụng webkitgtk: "), std::string::npos)
      << app.stderr_text();
}

}  // namespace
