// Start-up benchmark: time from fork to the first drawn content of a program's window, and
// the memory (PSS) of its process tree shortly after. Measures and prints; asserts nothing.
//
//   first_render [--runs N] [--warmup N] [--settle SEC] [--timeout SEC] [--dump DIR]
//                [--env NAME VAR=VALUE]... [--ratio A/B]...
//                [--series DIR [--series-ms MS]]
//                NAME=PROGRAM [NAME=PROGRAM ...]
//
// Runs of the targets are interleaved so that drift on the machine hits all of them alike.
// --env gives one target a variable of its own (an empty VALUE sets it empty; "VAR" alone
// removes it). --ratio prints the ratio of two targets' medians and their web processes'
// memory side by side. --series records instead of measuring: one run per target (after the
// warm-up), every distinct frame of the window from its mapping until MS (1000) after the
// first drawn content, written as NAME-<n>-<ms>ms.png.
// Needs an X server without a compositor (Xvfb): the window's pixels are read straight
// from the screen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x11_window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 7;
  int warmup = 1;
  double settle = 2.0;
  double timeout = 30.0;
  std::string dump_dir;
  std::string series_dir;
  double series_ms = 1000;
  std::vector<std::pair<std::string, std::string>> ratios;  // numerator, denominator
  // Pixels that differ from the window's dominant colour before it counts as drawn.
  int min_pixels = 50;
};

// The engine's switch for painting on the CPU; the web process shows which mode it runs in.
constexpr char kCpuPaintingVariable[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

struct Target {
  std::string name;
  std::string program;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;  // set, or unset
  std::set<std::string> painting;  // as seen in the web process: "cpu" or "default"
  std::vector<double> ms;
  std::vector<double> pss_total_kb;
  std::map<std::string, std::vector<double>> pss_by_process;  // by process name
  std::vector<double> web_private_kb;                         // the web process's own pages
  int failures = 0;
};

bool x_error_seen = false;
int on_x_error(Display*, XErrorEvent*) {
  // The window can vanish or resize between calls; the poll just tries again.
  x_error_seen = true;
  return 0;
}

// The mapped, full-sized top-level window of `pid`, if any.
Window find_window(Display* d, pid_t pid) {
  for (Window w : testing_support::windows_of(d, pid)) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) && a.width >= 100 && a.height >= 100) return w;
  }
  return 0;
}

// Reads a window's pixels through shared memory, which keeps a few-ms poll cheap.
class Grabber {
 public:
  explicit Grabber(Display* d) : d_(d) { shm_ = XShmQueryExtension(d) == True; }
  ~Grabber() { release(); }
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;

  // Returns the image, or nullptr if the window could not be read this time.
  XImage* grab(Window w, int width, int height) {
    x_error_seen = false;
    if (!shm_) {
      if (plain_) XDestroyImage(plain_);
      plain_ = XGetImage(d_, w, 0, 0, width, height, AllPlanes, ZPixmap);
      XSync(d_, False);
      return x_error_seen ? nullptr : plain_;
    }
    if (!image_ || image_->width != width || image_->height != height) {
      release();
      if (!attach(width, height)) {
        shm_ = false;
        return grab(w, width, height);
      }
    }
    bool ok = XShmGetImage(d_, w, image_, 0, 0, AllPlanes);
    XSync(d_, False);
    return ok && !x_error_seen ? image_ : nullptr;
  }

 private:
  bool attach(int width, int height) {
    int screen = DefaultScreen(d_);
    image_ = XShmCreateImage(d_, DefaultVisual(d_, screen), DefaultDepth(d_, screen), ZPixmap,
                             nullptr, &info_, width, height);
    if (!image_) return false;
    info_.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    if (info_.shmid < 0) {
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
    info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    info_.readOnly = False;
    x_error_seen = false;
    XShmAttach(d_, &info_);
    XSync(d_, False);
    shmctl(info_.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (x_error_seen) {
      shmdt(info_.shmaddr);
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
      return false;
    }
    return true;
  }
  void release() {
    if (image_) {
      XShmDetach(d_, &info_);
      XSync(d_, False);
      shmdt(info_.shmaddr);
      image_->data = nullptr;
      XDestroyImage(image_);
      image_ = nullptr;
    }
    if (plain_) {
      XDestroyImage(plain_);
      plain_ = nullptr;
    }
  }

  Display* d_;
  bool shm_ = false;
  XShmSegmentInfo info_{};
  XImage* image_ = nullptr;
  XImage* plain_ = nullptr;
};

// Pixels that differ from the dominant colour (majority vote; a frame without a majority
// colour is plainly drawn content). Blank frames, in any one colour, give 0.
long drawn_pixels(XImage* img) {
  const int w = img->width, h = img->height;
  const bool direct = img->bits_per_pixel == 32;  // the usual 24-bit visual: read words
  auto pixel = [&](int x, int y) -> unsigned long {
    if (direct) {
      const auto* row = reinterpret_cast<const uint32_t*>(img->data + y * img->bytes_per_line);
      return row[x] & 0xffffff;
    }
    return XGetPixel(img, x, y) & 0xffffff;
  };
  unsigned long candidate = 0;
  long votes = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned long p = pixel(x, y);
      if (votes == 0) {
        candidate = p;
        votes = 1;
      } else {
        votes += p == candidate ? 1 : -1;
      }
    }
  }
  long differ = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) differ += pixel(x, y) != candidate;
  }
  return differ;
}

void dump_ppm(XImage* img, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << img->width << " " << img->height << "\n255\n";
  for (int y = 0; y < img->height; ++y) {
    for (int x = 0; x < img->width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      char rgb[3] = {static_cast<char>((p >> 16) & 0xff), static_cast<char>((p >> 8) & 0xff),
                     static_cast<char>(p & 0xff)};
      out.write(rgb, 3);
    }
  }
}

std::optional<std::pair<pid_t, std::string>> read_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // comm may hold spaces; it ends at the last ')'.
  auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 2));
  char state;
  pid_t ppid;
  rest >> state >> ppid;
  return std::make_pair(ppid, line.substr(open + 1, close - open - 1));
}

// argv[0]'s base name; comm is cut at 15 characters ("WebKitNetworkPr").
std::string process_name(pid_t pid, const std::string& comm) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string argv0;
  std::getline(in, argv0, '\0');
  if (argv0.empty()) return comm;
  auto slash = argv0.rfind('/');
  return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

struct Proc {
  pid_t pid;
  std::string name;
};

// `root` and every process descended from it.
std::vector<Proc> process_tree(pid_t root) {
  std::map<pid_t, std::pair<pid_t, std::string>> all;
  if (DIR* dir = opendir("/proc")) {
    while (dirent* e = readdir(dir)) {
      pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0) continue;
      if (auto s = read_stat(pid)) all[pid] = *s;
    }
    closedir(dir);
  }
  std::vector<Proc> tree;
  if (auto it = all.find(root); it != all.end())
    tree.push_back({root, process_name(root, it->second.second)});
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, info] : all) {
      if (info.first == tree[i].pid) tree.push_back({pid, process_name(pid, info.second)});
    }
  }
  return tree;
}

// One figure of a process's memory summary, in kB; -1 when unreadable.
long smaps_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value;
  while (in >> key) {
    if (key == field) return (in >> value) ? value : -1;
    in.ignore(4096, '\n');
  }
  return -1;
}

long pss_kb(pid_t pid) { return smaps_kb(pid, "Pss:"); }

// Pages of the process alone: unlike PSS, not moved by other programs that map the same
// libraries at the same time (other WebKit programs on a shared machine).
long private_kb(pid_t pid) {
  long clean = smaps_kb(pid, "Private_Clean:"), dirty = smaps_kb(pid, "Private_Dirty:");
  return clean < 0 || dirty < 0 ? -1 : clean + dirty;
}

// The value of `name` in a process's environment, as the process was started with it.
std::optional<std::string> environment_value(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::string entry;
  while (std::getline(in, entry, '\0')) {
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

// The painting mode the engine runs in, by the switch as the web process got it.
std::string painting_mode(pid_t web_process) {
  auto value = environment_value(web_process, kCpuPaintingVariable);
  return value && *value != "0" ? "cpu" : "default";
}

bool is_web_process(const std::string& name) {
  return name.find("WebProcess") != std::string::npos;
}

// One distinct picture of the window during a series, as 8-bit RGB.
struct Frame {
  double ms;
  int width, height;
  std::vector<std::uint8_t> rgb;
};

Frame frame_of(XImage* img, double ms) {
  Frame f{ms, img->width, img->height, {}};
  f.rgb.reserve(static_cast<size_t>(img->width) * img->height * 3);
  const bool direct = img->bits_per_pixel == 32;
  for (int y = 0; y < img->height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img->data + y * img->bytes_per_line);
    for (int x = 0; x < img->width; ++x) {
      unsigned long p = direct ? row[x] : XGetPixel(img, x, y);
      f.rgb.push_back(static_cast<std::uint8_t>((p >> 16) & 0xff));
      f.rgb.push_back(static_cast<std::uint8_t>((p >> 8) & 0xff));
      f.rgb.push_back(static_cast<std::uint8_t>(p & 0xff));
    }
  }
  return f;
}

bool write_png(const Frame& f, const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(f.rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, f.width,
                                               f.height, f.width * 3, nullptr, nullptr);
  if (!pixbuf) return false;
  bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return ok;
}

bool alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Ends the started process and the helpers it spawned, by their ids, and waits for them.
void stop_tree(pid_t child, const std::vector<Proc>& tree) {
  kill(child, SIGTERM);
  for (const auto& p : tree) {
    if (p.pid != child) kill(p.pid, SIGTERM);
  }
  auto give_up = Clock::now() + std::chrono::seconds(5);
  int status;
  while (waitpid(child, &status, WNOHANG) == 0 && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  // Helpers are re-parented once the program is gone; wait until they are gone too.
  for (const auto& p : tree) {
    if (p.pid == child) continue;
    while (alive(p.pid) && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (alive(p.pid)) kill(p.pid, SIGKILL);
  }
}

struct RunResult {
  std::optional<double> ms;
  std::vector<std::pair<std::string, long>> pss;  // name, kB
  long web_private_kb = -1;
  std::string painting;       // of its web process
  std::vector<Frame> frames;  // a series run's distinct frames
  std::string why;            // on failure
};

RunResult run_once(Display* d, Grabber& grabber, const Target& t, const Options& o,
                   const std::string& dump_path, bool series) {
  RunResult r;
  auto start = Clock::now();
  pid_t child = fork();
  if (child < 0) {
    r.why = "fork failed";
    return r;
  }
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    for (const auto& [name, value] : t.env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    execl(t.program.c_str(), t.program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  auto deadline = start + std::chrono::duration<double>(o.timeout);
  auto since_start = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  Window w = 0;
  while (Clock::now() < deadline) {
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      r.why = "exited before drawing";
      return r;
    }
    x_error_seen = false;
    if (!w) w = find_window(d, child);
    XWindowAttributes a;
    if (w && XGetWindowAttributes(d, w, &a) && !x_error_seen && a.map_state == IsViewable) {
      if (XImage* img = grabber.grab(w, a.width, a.height)) {
        double now = since_start();
        if (series) {
          Frame f = frame_of(img, now);
          if (r.frames.empty() || r.frames.back().width != f.width ||
              r.frames.back().height != f.height || r.frames.back().rgb != f.rgb) {
            r.frames.push_back(std::move(f));
          }
        }
        if (!r.ms && drawn_pixels(img) > o.min_pixels) {
          r.ms = now;
          if (!dump_path.empty()) dump_ppm(img, dump_path);
        }
        if (r.ms && (!series || now > *r.ms + o.series_ms)) break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(series ? 1 : 3));
  }
  if (!r.ms) r.why = "no drawn content within the timeout";

  if (r.ms && !series) {
    std::this_thread::sleep_for(std::chrono::duration<double>(o.settle));
    for (const auto& p : process_tree(child)) {
      long kb = pss_kb(p.pid);
      if (kb >= 0) r.pss.emplace_back(p.name, kb);
      if (is_web_process(p.name)) {
        r.painting = painting_mode(p.pid);
        r.web_private_kb = private_kb(p.pid);
      }
    }
  }
  stop_tree(child, process_tree(child));
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void usage() {
  std::fprintf(stderr,
               "usage: first_render [--runs N] [--warmup N] [--settle SEC] [--timeout SEC] "
               "[--dump DIR] [--env NAME VAR=VALUE]... [--ratio A/B]... "
               "[--series DIR [--series-ms MS]] NAME=PROGRAM...\n");
}

Target* find_target(std::vector<Target>& targets, const std::string& name) {
  for (auto& t : targets) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// The web process's median PSS of a target, in MiB; 0 when it was never seen.
double web_process_mib(const Target& t) {
  for (const auto& [name, kbs] : t.pss_by_process) {
    if (is_web_process(name)) return median(kbs) / 1024;
  }
  return 0;
}

std::string painting_of(const Target& t) {
  if (t.painting.empty()) return "?";
  if (t.painting.size() > 1) return "mixed";
  return *t.painting.begin();
}

// One run per target, every distinct frame kept: what the window shows in its first moments.
int record_series(Display* d, Grabber& grabber, std::vector<Target>& targets, const Options& o) {
  int status = 0;
  for (int run = -o.warmup; run < 1; ++run) {
    for (auto& t : targets) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      RunResult r = run_once(d, grabber, t, o, "", run >= 0);
      if (run < 0) continue;
      if (!r.ms) {
        std::fprintf(stderr, "first_render: %s: %s\n", t.name.c_str(), r.why.c_str());
        status = 1;
        continue;
      }
      std::printf("%s: first drawn content at %.0f ms; %zu distinct frames\n", t.name.c_str(),
                  *r.ms, r.frames.size());
      for (size_t i = 0; i < r.frames.size(); ++i) {
        const Frame& f = r.frames[i];
        char file[64];
        std::snprintf(file, sizeof file, "-%02zu-%05.0fms.png", i + 1, f.ms);
        std::string path = o.series_dir + "/" + t.name + file;
        if (!write_png(f, path)) {
          std::fprintf(stderr, "first_render: cannot write %s\n", path.c_str());
          status = 1;
          continue;
        }
        std::printf("  %s%s\n", path.c_str(), f.ms == *r.ms ? "   <- first drawn content" : "");
      }
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<Target> targets;
  std::vector<std::pair<std::string, std::string>> envs;  // target, VAR[=VALUE]
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--runs")
      o.runs = std::atoi(value().c_str());
    else if (arg == "--warmup")
      o.warmup = std::atoi(value().c_str());
    else if (arg == "--settle")
      o.settle = std::atof(value().c_str());
    else if (arg == "--timeout")
      o.timeout = std::atof(value().c_str());
    else if (arg == "--dump")
      o.dump_dir = value();
    else if (arg == "--series")
      o.series_dir = value();
    else if (arg == "--series-ms")
      o.series_ms = std::atof(value().c_str());
    else if (arg == "--env") {
      std::string name = value();
      envs.emplace_back(name, value());
    } else if (arg == "--ratio") {
      std::string pair = value();
      auto slash = pair.find('/');
      if (slash == std::string::npos) {
        usage();
        return 2;
      }
      o.ratios.emplace_back(pair.substr(0, slash), pair.substr(slash + 1));
    } else if (auto eq = arg.find('='); eq != std::string::npos && eq > 0) {
      Target t;
      t.name = arg.substr(0, eq);
      t.program = arg.substr(eq + 1);
      targets.push_back(std::move(t));
    } else {
      usage();
      return 2;
    }
  }
  if (targets.empty() || o.runs < 1) {
    usage();
    return 2;
  }
  for (const auto& [name, assignment] : envs) {
    Target* t = find_target(targets, name);
    if (!t) {
      std::fprintf(stderr, "first_render: --env for unknown target %s\n", name.c_str());
      return 2;
    }
    auto eq = assignment.find('=');
    if (eq == std::string::npos)
      t->env.emplace_back(assignment, std::nullopt);
    else
      t->env.emplace_back(assignment.substr(0, eq), assignment.substr(eq + 1));
  }
  for (const auto& [a, b] : o.ratios) {
    if (!find_target(targets, a) || !find_target(targets, b)) {
      std::fprintf(stderr, "first_render: --ratio names an unknown target: %s/%s\n", a.c_str(),
                   b.c_str());
      return 2;
    }
  }
  if (o.ratios.empty() && targets.size() >= 2)
    o.ratios.emplace_back(targets[0].name, targets[1].name);

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "first_render: no X display (run under xvfb-run)\n");
    return 2;
  }
  XSetErrorHandler(on_x_error);
  auto grabber = std::make_unique<Grabber>(d);

  if (!o.series_dir.empty()) {
    int status = record_series(d, *grabber, targets, o);
    grabber.reset();
    XCloseDisplay(d);
    return status;
  }

  for (int run = -o.warmup; run < o.runs; ++run) {
    for (auto& t : targets) {
      std::string dump;
      if (!o.dump_dir.empty() && run >= 0) {
        dump = o.dump_dir + "/" + t.name + "-" + std::to_string(run + 1) + ".ppm";
      }
      // A short rest, so the previous run's exit does not overlap this start.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      RunResult r = run_once(d, *grabber, t, o, dump, false);
      if (run < 0) continue;  // warm-up: page cache and font cache, not counted
      if (!r.ms) {
        ++t.failures;
        std::fprintf(stderr, "first_render: %s run %d: %s\n", t.name.c_str(), run + 1,
                     r.why.c_str());
        continue;
      }
      t.ms.push_back(*r.ms);
      if (!r.painting.empty()) t.painting.insert(r.painting);
      double total = 0;
      std::map<std::string, double> by_name;
      for (const auto& [name, kb] : r.pss) {
        total += kb;
        by_name[name] += kb;
      }
      t.pss_total_kb.push_back(total);
      if (r.web_private_kb >= 0) t.web_private_kb.push_back(static_cast<double>(r.web_private_kb));
      for (const auto& [name, kb] : by_name) t.pss_by_process[name].push_back(kb);
    }
  }

  size_t width = 10;
  for (const auto& t : targets) width = std::max(width, t.name.size());
  const int w = static_cast<int>(width);
  std::printf("First render (ms from fork to drawn window content; %d runs each, interleaved)\n",
              o.runs);
  std::printf("  %-*s %-8s %7s %7s %7s  runs\n", w, "target", "painting", "median", "min", "max");
  for (const auto& t : targets) {
    std::printf("  %-*s %-8s %7.0f %7.0f %7.0f  ", w, t.name.c_str(), painting_of(t).c_str(),
                median(t.ms), t.ms.empty() ? 0 : *std::min_element(t.ms.begin(), t.ms.end()),
                t.ms.empty() ? 0 : *std::max_element(t.ms.begin(), t.ms.end()));
    for (double ms : t.ms) std::printf("%.0f ", ms);
    if (t.failures) std::printf("(%d failed)", t.failures);
    std::printf("\n");
  }
  for (const auto& [a, b] : o.ratios) {
    const Target& ta = *find_target(targets, a);
    const Target& tb = *find_target(targets, b);
    if (median(tb.ms) <= 0) continue;
    double wa = web_process_mib(ta), wb = web_process_mib(tb);
    double pa = median(ta.web_private_kb) / 1024, pb = median(tb.web_private_kb) / 1024;
    std::printf(
        "  ratio %s / %s: %.2f    web process PSS %.1f vs %.1f MiB (%+.1f), private %.1f vs %.1f "
        "MiB (%+.1f)\n",
        a.c_str(), b.c_str(), median(ta.ms) / median(tb.ms), wa, wb, wa - wb, pa, pb, pa - pb);
  }

  std::printf("\nMemory, PSS %.1f s after first render (MiB, median of runs)\n", o.settle);
  for (const auto& t : targets) {
    std::printf("  %-*s total %7.1f\n", w, t.name.c_str(), median(t.pss_total_kb) / 1024);
    for (const auto& [name, kbs] : t.pss_by_process) {
      std::printf("  %-*s   %-22s %7.1f", w, "", name.c_str(), median(kbs) / 1024);
      if (kbs.size() != t.pss_total_kb.size()) std::printf("  (seen in %zu runs)", kbs.size());
      std::printf("\n");
    }
  }
  grabber.reset();  // detaches from the display, so before closing it
  XCloseDisplay(d);
  return 0;
}
