// Start-up benchmark: time from fork to the first drawn content of a program's window, and
// the memory (PSS) of its process tree shortly after. Measures and prints; asserts nothing.
//
//   first_render [--runs N] [--warmup N] [--settle SEC] [--timeout SEC] [--dump DIR]
//                NAME=PROGRAM [NAME=PROGRAM ...]
//
// Runs of the targets are interleaved so that drift on the machine hits all of them alike.
// Needs an X server without a compositor (Xvfb): the window's pixels are read straight
// from the screen.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <fcntl.h>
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
  // Pixels that differ from the window's dominant colour before it counts as drawn.
  int min_pixels = 50;
};

struct Target {
  std::string name;
  std::string program;
  std::vector<double> ms;
  std::vector<double> pss_total_kb;
  std::map<std::string, std::vector<double>> pss_by_process;  // by process name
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

long pss_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value;
  while (in >> key) {
    if (key == "Pss:") return (in >> value) ? value : -1;
    in.ignore(4096, '\n');
  }
  return -1;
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
  std::string why;                                // on failure
};

RunResult run_once(Display* d, Grabber& grabber, const Target& t, const Options& o,
                   const std::string& dump_path) {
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
    execl(t.program.c_str(), t.program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  auto deadline = start + std::chrono::duration<double>(o.timeout);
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
      if (XImage* img = grabber.grab(w, a.width, a.height);
          img && drawn_pixels(img) > o.min_pixels) {
        r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!dump_path.empty()) dump_ppm(img, dump_path);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  if (!r.ms) r.why = "no drawn content within the timeout";

  if (r.ms) {
    std::this_thread::sleep_for(std::chrono::duration<double>(o.settle));
    for (const auto& p : process_tree(child)) {
      long kb = pss_kb(p.pid);
      if (kb >= 0) r.pss.emplace_back(p.name, kb);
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
               "[--dump DIR] NAME=PROGRAM...\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<Target> targets;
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
    else if (auto eq = arg.find('='); eq != std::string::npos && eq > 0) {
      targets.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}, {}, {}, 0});
    } else {
      usage();
      return 2;
    }
  }
  if (targets.empty() || o.runs < 1) {
    usage();
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "first_render: no X display (run under xvfb-run)\n");
    return 2;
  }
  XSetErrorHandler(on_x_error);
  auto grabber = std::make_unique<Grabber>(d);

  for (int run = -o.warmup; run < o.runs; ++run) {
    for (auto& t : targets) {
      std::string dump;
      if (!o.dump_dir.empty() && run >= 0) {
        dump = o.dump_dir + "/" + t.name + "-" + std::to_string(run + 1) + ".ppm";
      }
      // A short rest, so the previous run's exit does not overlap this start.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      RunResult r = run_once(d, *grabber, t, o, dump);
      if (run < 0) continue;  // warm-up: page cache and font cache, not counted
      if (!r.ms) {
        ++t.failures;
        std::fprintf(stderr, "first_render: %s run %d: %s\n", t.name.c_str(), run + 1,
                     r.why.c_str());
        continue;
      }
      t.ms.push_back(*r.ms);
      double total = 0;
      std::map<std::string, double> by_name;
      for (const auto& [name, kb] : r.pss) {
        total += kb;
        by_name[name] += kb;
      }
      t.pss_total_kb.push_back(total);
      for (const auto& [name, kb] : by_name) t.pss_by_process[name].push_back(kb);
    }
  }

  std::printf("First render (ms from fork to drawn window content; %d runs each, interleaved)\n",
              o.runs);
  std::printf("  %-10s %9s %9s %9s  runs\n", "target", "median", "min", "max");
  for (const auto& t : targets) {
    std::printf("  %-10s %9.0f %9.0f %9.0f  ", t.name.c_str(), median(t.ms),
                t.ms.empty() ? 0 : *std::min_element(t.ms.begin(), t.ms.end()),
                t.ms.empty() ? 0 : *std::max_element(t.ms.begin(), t.ms.end()));
    for (double ms : t.ms) std::printf("%.0f ", ms);
    if (t.failures) std::printf("(%d failed)", t.failures);
    std::printf("\n");
  }
  if (targets.size() >= 2 && median(targets[1].ms) > 0) {
    std::printf("  ratio %s / %s: %.2f\n", targets[0].name.c_str(), targets[1].name.c_str(),
                median(targets[0].ms) / median(targets[1].ms));
  }

  std::printf("\nMemory, PSS %.1f s after first render (MiB, median of runs)\n", o.settle);
  for (const auto& t : targets) {
    std::printf("  %-10s total %7.1f\n", t.name.c_str(), median(t.pss_total_kb) / 1024);
    for (const auto& [name, kbs] : t.pss_by_process) {
      std::printf("  %-10s   %-22s %7.1f", "", name.c_str(), median(kbs) / 1024);
      if (kbs.size() != t.pss_total_kb.size()) std::printf("  (seen in %zu runs)", kbs.size());
      std::printf("\n");
    }
  }
  grabber.reset();  // detaches from the display, so before closing it
  XCloseDisplay(d);
  return 0;
}
