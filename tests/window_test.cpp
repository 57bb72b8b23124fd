// The real program under an X server: its one window, its exit statuses.
#include <gtest/gtest.h>
// Xlib after gtest: its macros (None, Bool) clash with gtest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "shell/script_warmup.h"
#include "x11_window.h"

using testing_support::Child;

namespace {

using namespace testing_support;

// Runs the built program as a child process under an X server and checks its single window, its
// exit statuses, its recovery from page crashes, its icon and its one-program-per-data-folder
// rule. Each test starts the program with Child::start, finds its window with wait_for_window,
// inspects it through Xlib, then closes it with request_close and reads the status from wait.
// WindowTest holds one display connection per test and skips the test when none opens. TempHome
// gives each run private XDG folders and an unreachable session bus, while SessionBus supplies a
// live bus when programs must find each other. The helpers below read /proc for page processes and
// their environment, count drawn pixels, and poll a condition until a deadline.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    // A skip here ends the test before its body; TearDown still runs and sees a null display_, so
    // nothing is closed.
    if (!display_) GTEST_SKIP() << "no X display (run under xvfb-run)";
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  Display* display_ = nullptr;
};

// A home of its own for each program: data, cache and configuration folders.
class TempHome {
 public:
  TempHome() {
    char name[] = "/tmp/mentaro-window-XXXXXX";
    // mkdtemp replaces the X's in the local buffer and creates the folder; the string copy keeps
    // the name after the buffer goes away.
    path_ = ::mkdtemp(name);
  }
  // Removes the whole tree, including whatever the program wrote into its data, cache and
  // configuration folders.
  ~TempHome() { std::filesystem::remove_all(path_); }
  std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const {
    // emplace never overwrites, so any key the caller passed in `more` wins over these defaults;
    // the handover test relies on this to replace the dead bus address with a live one.
    more.emplace("XDG_DATA_HOME", path_ + "/data");
    more.emplace("XDG_CACHE_HOME", path_ + "/cache");
    more.emplace("XDG_CONFIG_HOME", path_ + "/config");
    // No session bus unless a test brings its own.
    more.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path_ + "/no-bus");
    return more;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(WindowTest, OpensOneCentredWindowAndExitsZeroWhenClosed) {
  TempHome home;
  Child app = Child::start(MENTARO_BIN, {}, home.env());
  Window w = wait_for_window(display_, app.pid(), 30);
  // A result of 0 means no window of that process appeared in time; the program's standard error
  // is printed to show why.
  ASSERT_NE(w, 0u) << app.stderr_text();
  EXPECT_EQ(windows_of(display_, app.pid()).size(), 1u);
  EXPECT_EQ(window_name(display_, w), "Tavira AI");

  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, w, &a));
  EXPECT_EQ(a.width, 1366);
  EXPECT_EQ(a.height, 768);
  Window child;
  int x = 0, y = 0;
  // Gives the window's top-left corner in root coordinates, so any frame a window manager adds is
  // counted in the position.
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  int screen_w = DisplayWidth(display_, DefaultScreen(display_));
  int screen_h = DisplayHeight(display_, DefaultScreen(display_));
  // On a 1920x1080 screen the expected corner is ((1920-1366)/2, (1080-768)/2) = (277, 156); the
  // tolerance of 2 absorbs rounding by whoever centres the window.
  EXPECT_NEAR(x, (screen_w - 1366) / 2, 2);
  EXPECT_NEAR(y, (screen_h - 768) / 2, 2);

  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display_, w, &hints, &supplied));
  // min_width and min_height carry meaning only when PMinSize is among the supplied flags.
  ASSERT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 1024);
  EXPECT_EQ(hints.min_height, 700);

  request_close(display_, w);
  auto status = app.wait(20);
  ASSERT_TRUE(status) << "still running after the close request";
  EXPECT_EQ(*status, 0);
  // Any occurrence of the program's name on standard error counts as native log output.
  EXPECT_EQ(app.stderr_text().find("mentaro"), std::string::npos) << "no native log output";
}

// step is both the value given in MENTARO_FAULT and the test's name suffix; expected_stderr only
// has to appear somewhere in standard error.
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

// The name generator returns step, so each step must be a valid test-name identifier and distinct
// from the others.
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
  // Both display variables are set but empty; only the fixed prefix of the message is checked,
  // because the cause after it comes from the toolkit.
  Child app = Child::start(MENTARO_BIN, {}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  auto status = app.wait(30);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 101);
  EXPECT_NE(app.stderr_text().find("không khởi tạo được ứng dụng webkitgtk: "), std::string::npos)
      << app.stderr_text();
}

// The engine's page processes below `parent` that are still running.
std::set<pid_t> web_processes(pid_t parent) {
  std::set<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Skips /proc entries that are not wholly numeric, such as "self", and anything parsed as zero
    // or negative.
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may itself contain parentheses or spaces, so the last ')' marks where the
    // state and parent pid fields begin.
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    // The kernel cuts command names to 15 characters, hence the shortened prefix. Zombies are
    // dropped because a killed page process stays listed until reaped, and only direct children of
    // `parent` count.
    if (comm.starts_with("WebKitWebProces") && ppid == parent && state != 'Z') found.insert(pid);
  }
  ::closedir(proc);
  return found;
}

template <typename Probe>
bool eventually(Probe probe, double seconds) {
  // Polls every 50 ms until the deadline, then probes once more, so a condition that turns true at
  // the very end still passes and a zero timeout means exactly one probe.
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return probe();
}

// Pixels of the window that differ from its most common colour: 0 for a blank window.
long drawn_pixels(Display* d, Window w, const char* keep_as_ppm = nullptr) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return 0;
  XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  std::map<unsigned long, long> counts;
  // Samples every second pixel in each direction; a 1366x768 window gives 683*384 = 262272
  // samples, and the thresholds callers use are in these sampled units.
  for (int y = 0; y < a.height; y += 2) {
    for (int x = 0; x < a.width; x += 2) ++counts[XGetPixel(img, x, y)];
  }
  long total = 0, most = 0;
  for (auto& [colour, n] : counts) {
    total += n;
    most = std::max(most, n);
  }
  // The picture is written at full resolution, taking red, green and blue from bits 16-23, 8-15
  // and 0-7 of each pixel value.
  if (keep_as_ppm) {
    std::ofstream out(keep_as_ppm, std::ios::binary);
    out << "P6\n" << a.width << " " << a.height << "\n255\n";
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        unsigned long p = XGetPixel(img, x, y);
        char rgb[3] = {static_cast<char>((p >> 16) & 0xff), static_cast<char>((p >> 8) & 0xff),
                       static_cast<char>(p & 0xff)};
        out.write(rgb, 3);
      }
    }
  }
  XDestroyImage(img);
  // Samples not in the most frequent colour: a window filled with one colour gives 0.
  return total - most;
}

TEST_F(WindowTest, AKilledPageReloadsAndASecondCrashSoonAfterShowsAMessage) {
  TempHome home;
  Child app = Child::start(MENTARO_BIN, {}, home.env());
  Window w = wait_for_window(display_, app.pid(), 30);
  ASSERT_NE(w, 0u) << app.stderr_text();
  // Waiting for a drawn page also ensures the page process exists before it is looked up and
  // killed.
  ASSERT_TRUE(eventually([&] { return drawn_pixels(display_, w) > 2000; }, 30)) << "page drawn";
  std::set<pid_t> first = web_processes(app.pid());
  ASSERT_EQ(first.size(), 1u);
  ::kill(*first.begin(), SIGKILL);

  // The page comes back in a new process, and the window is drawn again.
  std::set<pid_t> second;
  ASSERT_TRUE(eventually(
      [&] {
        second = web_processes(app.pid());
        // The new set must be non-empty and free of the killed pid, since the zombie filter is the
        // only thing keeping the old one out.
        return !second.empty() && !second.contains(*first.begin());
      },
      20))
      << app.stderr_text();
  // Let the new process settle (the engine cannot take a kill while it launches one).
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_TRUE(eventually([&] { return drawn_pixels(display_, w) > 2000; }, 30));
  // wait(0) yields no status while the program is still running.
  EXPECT_FALSE(app.wait(0).has_value()) << "the program keeps running";
  EXPECT_NE(app.stderr_text().find(R"({"event":"web-process-terminated","action":"reload"})"),
            std::string::npos)
      << app.stderr_text();

  // Killed again at once: no loop of reloads, a plain message in the window instead.
  ::kill(*second.begin(), SIGKILL);
  // A second kill soon after the reload must produce the message action rather than another
  // reload.
  EXPECT_TRUE(eventually(
      [&] {
        return app.stderr_text().find(R"({"event":"web-process-terminated","action":"message"})") !=
               std::string::npos;
      },
      10))
      << app.stderr_text();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // After three quiet seconds no page process may have been started again.
  EXPECT_TRUE(web_processes(app.pid()).empty()) << "no new page process";
  EXPECT_FALSE(app.wait(0).has_value()) << "the program keeps running";
  // When MENTARO_SHOT is unset, getenv returns null and no picture file is written.
  const char* shot = std::getenv("MENTARO_SHOT");  // keeps a picture of the message
  EXPECT_GT(drawn_pixels(display_, w, shot), 100) << "the message is drawn";

  request_close(display_, w);
  auto status = app.wait(20);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

// The environment the page's process was started with.
std::map<std::string, std::string> environment_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
  std::map<std::string, std::string> vars;
  // Entries are separated by NUL bytes; splitting at the first '=' keeps any '=' inside a value.
  for (std::string entry; std::getline(in, entry, '\0');) {
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return vars;
}

// The script engine's warm-up switch reaches the page's process; a value the user gave it
// is the one the page's process gets.
TEST_F(WindowTest, ThePageProcessStartsWithTheScriptWarmUpSwitch) {
  // Two rounds: an empty user value must yield the built-in default, and "500" must be passed
  // through unchanged.
  for (auto [user, expected] :
       {std::pair<std::string, std::string>{"", shell::kJitThreshold}, {"500", "500"}}) {
    // A fresh home per round keeps the second start from meeting the first one's data folder.
    TempHome home;
    Child app = Child::start(MENTARO_BIN, {}, home.env({{shell::kJitThresholdVariable, user}}));
    Window w = wait_for_window(display_, app.pid(), 30);
    ASSERT_NE(w, 0u) << app.stderr_text();
    std::set<pid_t> pages;
    // The assignment inside the probe leaves the last non-empty set in `pages` for the lookup
    // below.
    ASSERT_TRUE(eventually([&] { return !(pages = web_processes(app.pid())).empty(); }, 30));
    auto vars = environment_of(*pages.begin());
    // operator[] inserts an empty value for a missing variable, so an absent switch compares as
    // "".
    EXPECT_EQ(vars[shell::kJitThresholdVariable], expected) << "user value: '" << user << "'";

    request_close(display_, w);
    auto status = app.wait(20);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
  }
}

TEST_F(WindowTest, TheWindowCarriesTheApplicationIcon) {
  TempHome home;
  Child app = Child::start(MENTARO_BIN, {}, home.env());
  Window w = wait_for_window(display_, app.pid(), 30);
  ASSERT_NE(w, 0u) << app.stderr_text();
  Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units and is large enough to read the whole property; Xlib
  // hands format-32 data to the client as an array of long.
  ASSERT_EQ(XGetWindowProperty(display_, w, icon, 0, 1 << 22, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr) << "no _NET_WM_ICON";
  // width, height, then the pixels of each size in turn.
  std::set<long> sizes;
  auto* v = reinterpret_cast<long*>(data);
  // Each entry is width, height, then width*height pixels: a 16x16 icon fills 2 + 256 = 258
  // values, so the next entry starts 258 further on; the loop ends when fewer than two values
  // remain.
  for (unsigned long i = 0; i + 2 <= count;) {
    long width = v[i], height = v[i + 1];
    EXPECT_EQ(width, height);
    sizes.insert(width);
    i += 2 + static_cast<unsigned long>(width * height);
  }
  XFree(data);
  EXPECT_TRUE(sizes.contains(16) && sizes.contains(32) && sizes.contains(48)) << sizes.size();
  request_close(display_, w);
  // wait returns an optional, and an empty one never equals 0, so a program still running fails
  // here.
  EXPECT_EQ(app.wait(20), 0);
}

// A session bus of the test's own, so programs can find each other.
class SessionBus {
 public:
  SessionBus() {
    // With --print-address=1 and --print-pid=1, the forked daemon writes its address and then its
    // pid, one per line, to standard output.
    FILE* out = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char line[1024];
    // strcspn cuts the line at its newline so the address can be passed on unchanged.
    if (std::fgets(line, sizeof line, out)) address_ = std::string(line, std::strcspn(line, "\n"));
    if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
    ::pclose(out);
  }
  ~SessionBus() {
    // The forked daemon is only stopped when a pid was read.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

// Walks up from `inner` through its parents and reports whether `outer` is met, so focus on any
// subwindow of the program's window counts; a window of 0 gives false.
bool within(Display* d, Window inner, Window outer) {
  for (Window w = inner; w;) {
    if (w == outer) return true;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    // At a top-level window the walk stops, matching only when `outer` is the root itself.
    if (parent == root) return parent == outer;
    w = parent;
  }
  return false;
}

TEST_F(WindowTest, ASecondStartOnTheSameDataHandsOverToTheRunningWindow) {
  SessionBus bus;
  // An empty address means popen failed or the daemon printed nothing.
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  TempHome home;
  auto env = home.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}});
  Child first = Child::start(MENTARO_BIN, {}, env);
  Window w = wait_for_window(display_, first.pid(), 30);
  ASSERT_NE(w, 0u) << first.stderr_text();

  // Something else has the focus.
  Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 50, 50, 0, 0, 0);
  XMapWindow(display_, other);
  XSync(display_, False);
  // Focus is requested again on every poll, since the new window may not yet be viewable when it
  // is first asked.
  ASSERT_TRUE(eventually(
      [&] {
        XSetInputFocus(display_, other, RevertToParent, CurrentTime);
        XSync(display_, False);
        Window focus;
        int revert;
        XGetInputFocus(display_, &focus, &revert);
        return focus == other;
      },
      5));

  // The same environment means the same data folder and the same bus, so this start must hand over
  // and exit.
  Child second = Child::start(MENTARO_BIN, {}, env);
  auto status = second.wait(30);
  ASSERT_TRUE(status) << "the second start keeps running";
  EXPECT_EQ(*status, 0) << second.stderr_text();
  EXPECT_TRUE(windows_of(display_, second.pid()).empty());
  // The running program's window was brought forward.
  EXPECT_TRUE(eventually(
      [&] {
        Window focus;
        int revert;
        XGetInputFocus(display_, &focus, &revert);
        return within(display_, focus, w);
      },
      10));
  EXPECT_FALSE(first.wait(0).has_value());

  // A program on another data folder runs beside it.
  TempHome elsewhere;
  // Only the data folder differs; the bus is shared, yet this program must open its own window.
  Child third =
      Child::start(MENTARO_BIN, {}, elsewhere.env({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}}));
  Window w3 = wait_for_window(display_, third.pid(), 30);
  EXPECT_NE(w3, 0u) << third.stderr_text();
  if (w3) request_close(display_, w3);
  request_close(display_, w);
  EXPECT_EQ(first.wait(20), 0);
  XDestroyWindow(display_, other);
}

TEST_F(WindowTest, WithoutASessionBusASecondStartIsRefusedInAMessageWindow) {
  TempHome home;
  Child first = Child::start(MENTARO_BIN, {}, home.env());
  Window w = wait_for_window(display_, first.pid(), 30);
  ASSERT_NE(w, 0u) << first.stderr_text();

  // With no reachable bus, the second start cannot reach the first one and must refuse on its own.
  Child second = Child::start(MENTARO_BIN, {}, home.env());
  // Whoever started it from the desktop reads the refusal in a small window of its own, not
  // in the program's window; the refusal stays on standard error too.
  Window refusal = wait_for_window(display_, second.pid(), 30);
  ASSERT_NE(refusal, 0u) << second.stderr_text();
  EXPECT_EQ(window_name(display_, refusal), "Tavira AI");
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(display_, refusal, &a));
  EXPECT_LT(a.width, 800) << "a message, not a program window";
  EXPECT_LT(a.height, 400);
  EXPECT_EQ(windows_of(display_, second.pid()).size(), 1u);
  // Still running after one second: the refusal waits until its window is closed.
  EXPECT_FALSE(second.wait(1).has_value()) << "the message waits to be read";
  request_close(display_, refusal);
  auto status = second.wait(30);
  ASSERT_TRUE(status) << "the second start keeps running after its message was closed";
  EXPECT_EQ(*status, 101);
  // The refusal names the data folder under this run's XDG_DATA_HOME.
  EXPECT_NE(second.stderr_text().find("Tavira AI đang chạy với thư mục dữ liệu " + home.path() +
                                      "/data/vn.norvane.mentaro; mỗi thư mục dữ liệu chỉ mở "
                                      "được một chương trình."),
            std::string::npos)
      << second.stderr_text();
  EXPECT_FALSE(first.wait(0).has_value());
  request_close(display_, w);
  EXPECT_EQ(first.wait(20), 0);
}

}  // namespace
