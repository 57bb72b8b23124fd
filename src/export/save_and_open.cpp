// The save-and-open command: everything but the dialog and the opener, which the platform
// gives. Runs on the blocking pool.
#include "export/save_and_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "export/write_failure.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n;
  char32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  return overlong || surrogate || cp > 0x10FFFF ? 0 : n;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_sequence(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

shell::Error os_error(const char* what, const fs::path& path, int err) {
  return shell::Error{std::string(what) + " " + path_text(path) + ": " +
                      write_failure_reason(err, path)};
}

// Temporary files are named "." + the start of the name + "." + 16 hex digits + ".tmp":
// hidden, and short enough for any file system. At most 200 bytes of the name are kept, which
// are also at most 200 UTF-16 code units where a file system counts those: the whole name
// stays within 255 of either.
constexpr std::size_t kKeptNameBytes = 200;
constexpr std::size_t kLongestLetterBytes = 4;

// The longest start of `name` within kKeptNameBytes that ends between two letters: a file
// system that stores names as UTF-16 refuses half a letter. Bytes that are not UTF-8 count
// one by one.
std::string_view kept_name(std::string_view name) {
  std::size_t end = 0;
  while (end < name.size()) {
    std::size_t n = std::max<std::size_t>(utf8_sequence(name, end), 1);
    if (end + n > kKeptNameBytes) break;
    end += n;
  }
  return name.substr(0, end);
}

std::string temp_prefix(const fs::path& target) {
  return "." + std::string(kept_name(target.filename().native())) + ".";
}

// What earlier versions named them: the first 200 bytes, even if that cut a letter in half.
std::string earlier_temp_prefix(const fs::path& target) {
  return "." + target.filename().native().substr(0, kKeptNameBytes) + ".";
}

// An unpredictable name beside the target.
fs::path temp_path_for(const fs::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return target.parent_path() / (temp_prefix(target) + suffix + ".tmp");
}

bool is_temp_of(std::string_view name, const std::string& prefix) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() != prefix.size() + 16 + kTail.size() || !name.starts_with(prefix) ||
      !name.ends_with(kTail)) {
    return false;
  }
  for (char c : name.substr(prefix.size(), 16)) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

// A temporary file of a save of any document: the name it was made for is a .docx name, or
// one cut to fit, which leaves less than a letter of the 200 bytes unused.
bool is_temp(std::string_view name) {
  constexpr std::size_t kTail = 1 + 16 + 4;  // "." + hex digits + ".tmp"
  if (name.size() < 1 + kTail + 1 || name[0] != '.') return false;
  std::string_view target = name.substr(1, name.size() - 1 - kTail);
  if (target.size() > kKeptNameBytes) return false;
  std::size_t dot = target.rfind('.');
  bool docx = dot != std::string_view::npos && dot > 0 &&
              ascii_iequals(target.substr(dot + 1), kDocxExtension);
  bool cut = target.size() > kKeptNameBytes - kLongestLetterBytes;
  return (docx || cut) && is_temp_of(name, "." + std::string(target) + ".");
}

std::chrono::nanoseconds since_epoch(const timespec& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

timespec clock_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// A temporary file no save is writing: a plain file of ours, not locked, and untouched for
// kAbandonedTempAge by the clock `now` of its file system. A lock alone does not tell, as a
// second view of the folder (a bind mount through FUSE, a share) may not pass locks through.
// The descriptor holds the lock, so the file stays free until it is closed; -1 otherwise.
int open_abandoned(const fs::path& temp, const timespec& now) {
  int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      since_epoch(now) - since_epoch(st.st_mtim) < kAbandonedTempAge ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The temporary files that saves of `target` left behind when they were cut short.
std::vector<fs::path> stale_temps(const fs::path& target, const timespec& now) {
  std::vector<fs::path> found;
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string prefix = temp_prefix(target), earlier = earlier_temp_prefix(target);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().native();
    if (!is_temp_of(name, prefix) && !is_temp_of(name, earlier)) continue;
    if (int fd = open_abandoned(entry.path(), now); fd >= 0) {
      ::close(fd);
      found.push_back(entry.path());
    }
  }
  return found;
}

// Whatever saves into `dir` were cut short leave goes at a later save there, whichever
// document they were writing, once it is surely abandoned.
void remove_stale_temps(const fs::path& dir, const timespec& now) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!is_temp(entry.path().filename().native())) continue;
    int fd = open_abandoned(entry.path(), now);
    if (fd < 0) continue;
    // Still the file that was checked (a finished save may have renamed it away).
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::lstat(entry.path().c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      ::unlink(entry.path().c_str());
    }
    ::close(fd);
  }
}

// Closes its descriptor at the end of the scope.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// Makes the temporary file `fd` ours to write until it is closed: others' clean-ups leave
// it alone. False when a clean-up took it away just before.
bool hold_temp(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    // Where files cannot be locked, clean-ups cannot lock them either and leave them.
    if (errno != EINTR) return true;
  }
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

bool is_empty_file(const fs::path& file) {
  struct stat st;
  return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Earlier versions claimed a new name with an empty file before writing beside it; a save
// killed then left that empty file and its temporary file. Holds nothing, so it may go.
bool is_interrupted_claim(const fs::path& file, const timespec& now) {
  return is_empty_file(file) && !stale_temps(file, now).empty();
}

// Renames `temp` to `file` only when nothing stands at `file`, in one step: 0, EEXIST, or
// the failure. Where the file system cannot rename that way, a hard link does the same;
// where it has no links either, the name is claimed exclusively and then replaced.
int place_new(const fs::path& temp, const fs::path& file) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(temp.c_str(), file.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP) return errno;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  ::close(fd);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(file.c_str());
    return err;
  }
  return 0;
}

}  // namespace

std::string path_text(const fs::path& path) {
  const std::string& s = path.native();
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_sequence(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

std::string proposed_file_name(std::string_view suggested) {
  std::size_t cut = suggested.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? suggested : suggested.substr(cut + 1);
  name = name.substr(0, name.find('\0'));
  if (name == "." || name == "..") return {};
  return std::string(name);
}

shell::Result<DocxTarget> ensure_docx_path(const fs::path& chosen) {
  std::string path = chosen.native();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.rfind('/');
  std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);

  // The text after the last full stop; none for "." and "..", and none when the only
  // full stop starts the name (".docx" is a name without extension).
  std::optional<std::string_view> extension;
  std::size_t dot = name.rfind('.');
  if (name != "." && name != ".." && dot != std::string_view::npos && dot != 0) {
    extension = name.substr(dot + 1);
  }

  if (extension && valid_utf8(*extension)) {
    // The dialog has asked about overwriting an existing file of this exact name.
    if (ascii_iequals(*extension, kDocxExtension)) return DocxTarget{fs::path(path), false};
    return shell::Error{kOnlyDocx};
  }

  std::string appended =
      extension ? path.substr(0, path.size() - extension->size()) + "docx" : path + ".docx";
  // Nobody asked about this name, so whatever stands there (a file, a folder, a link,
  // even a dangling one) stays. The write takes the name only if it is still free.
  // Only the empty claim of an interrupted save gives way.
  struct stat st;
  if (::lstat(appended.c_str(), &st) == 0 && !is_interrupted_claim(appended, clock_now())) {
    return shell::Error{kDocxExists};
  }
  return DocxTarget{fs::path(appended), true};
}

shell::Result<void> write_document(const DocxTarget& target, std::span<const std::uint8_t> bytes) {
  const fs::path& file = target.path;
  fs::path dir = file.parent_path();
  if (dir.empty()) dir = ".";

  fs::path temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temp = temp_path_for(file);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
    if (fd >= 0 && !hold_temp(fd)) {
      ::close(fd);
      fd = -1;
      errno = EEXIST;
    }
  }
  if (fd < 0) return os_error("không tạo được tệp tạm cho", file, errno);
  // The lock stays with a second descriptor until the file has its name, so no clean-up
  // takes the file between its close and the rename.
  Closer lock{::fcntl(fd, F_DUPFD_CLOEXEC, 0)};
  auto fail = [&](const char* what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return os_error(what, file, err);
  };

  // What interrupted saves left goes before anything is written: an empty claim at this
  // name may be taken over, and temporary files in the folder would only pile up. Their age
  // is read on the file system's clock, the time it gave the new file (a share's clock may
  // differ from ours).
  struct stat created;
  if (::fstat(fd, &created) != 0) return fail("không tạo được tệp tạm cho", errno);
  const bool take_over = target.appended && is_interrupted_claim(file, created.st_mtim);
  remove_stale_temps(dir, created.st_mtim);

  // A replaced document keeps its permissions.
  struct stat existing;
  if (!target.appended && ::stat(file.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    ::fchmod(fd, existing.st_mode & 07777);
  }
  // What the last step does to the name, for its failure to say: a file that stood there
  // is replaced, otherwise one is made.
  const char* naming = !target.appended && ::lstat(file.c_str(), &existing) == 0 ? "không thay được"
                                                                                 : "không tạo được";
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("không ghi được", errno);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("không ghi được", errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("không ghi được", errno);

  // The chosen name appears only now, whole. An appended name must still be free (or hold
  // the empty claim of an interrupted save): the check and the rename are one step.
  if (target.appended && !(take_over && is_empty_file(file))) {
    int err = place_new(temp, file);
    if (err == EEXIST) {
      ::unlink(temp.c_str());
      return shell::Error{kDocxExists};
    }
    if (err != 0) return fail(naming, err);
  } else if (::rename(temp.c_str(), file.c_str()) != 0) {
    return fail(naming, errno);
  }

  // The rename itself must survive a power cut too.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

shell::Result<shell::OrderedJson> save_and_open(const SaveAndOpenDocxArgs& args,
                                                SavePlatform& platform) {
  if (args.bytes.size() > kMaxDocxBytes) return shell::Error{kDocxTooLarge};

  SaveDialogRequest request{kSaveDialogTitle, kDocxFilterName, kDocxExtension,
                            proposed_file_name(args.suggested_name), std::nullopt};
  // A folder that has gone, a file or an empty text: the dialog opens where it likes.
  std::error_code ec;
  if (args.default_dir && !args.default_dir->empty() &&
      fs::is_directory(fs::path(*args.default_dir), ec)) {
    request.start_dir = args.default_dir;
  }

  auto choice = platform.choose(request);
  if (!choice) return choice.error();
  if (!choice.value()) {
    return shell::OrderedJson{{"path", nullptr}, {"opened", false}, {"openError", nullptr}};
  }

  auto target = ensure_docx_path(*choice.value());
  if (!target) return target.error();
  if (auto written = write_document(target.value(), args.bytes); !written) {
    return written.error();
  }

  std::optional<std::string> open_error = platform.open(target.value().path);
  shell::OrderedJson reply;
  reply["path"] = path_text(target.value().path);
  reply["opened"] = !open_error.has_value();
  reply["openError"] = open_error ? shell::OrderedJson(*open_error) : shell::OrderedJson(nullptr);
  return reply;
}

void save_and_open_docx(SaveAndOpenDocxArgs args, shell::Responder responder, shell::App* app) {
  if (!app) {
    responder.reject("không có cửa sổ để mở hộp thoại lưu");
    return;
  }
  auto platform = make_gtk_save_platform(app);
  auto answer = save_and_open(args, *platform);
  if (answer) {
    responder.resolve_ordered(std::move(answer.value()));
  } else {
    responder.reject(answer.error().message);
  }
}

}  // namespace app
