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
#include "x11_window.h"

using testing_support::Child;

namespace {

using namespace testing_support;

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
  Child app = Child::start(MENTARO_TEST_BIN, {}, {{"MENTARO_FAULT", GetParam().step}});
  auto status = app.wait(30);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 101);
  EXPECT_NE(app.stderr_text().find(GetParam().expected_stderr), std::string::npos)
      << app.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupFaultTest,
    ::testing::Values(Fault{"thread", "unable to create thread with 8MiB stack"},
                      Fault{"context",
                            "invalid version: 0.2.x\nthe generated application context failed "
                            "during creation"},
                      Fault{"build",
                            "không khởi tạo được ứng dụng webkitgtk: injected fault: no display"}),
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
