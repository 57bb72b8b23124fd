#include "updater/download_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include "updater/failure.h"

namespace app::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "mentaro-update-";
constexpr auto kGrace = std::chrono::minutes(1);

std::mutex live_mutex;
// Never destroyed: the program ends with _Exit while downloads may still run.
std::set<fs::path>& live_folders() {
  static auto* folders = new std::set<fs::path>();
  return *folders;
}

// Whether a program holds the folder's lock; true when that cannot be told yet.
bool held(const fs::path& dir, const struct stat& dir_st) {
  int fd = ::open((dir / "lock").c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return true;
    auto age = std::chrono::system_clock::now() -
               std::chrono::system_clock::from_time_t(dir_st.st_mtim.tv_sec);
    return age < kGrace;
  }
  bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);  // lets go of the lock if it was taken here
  return locked;
}

}  // namespace

shell::Result<std::unique_ptr<DownloadFolder>> DownloadFolder::create(const fs::path& temp_dir) {
  // A folder only this user can enter, so nobody swaps the file between check and use.
  std::string dir = (temp_dir / (std::string(kPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(dir.data())) return os_failure("không tạo được thư mục tạm", errno);
  int fd = ::open((fs::path(dir) / "lock").c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return os_failure("không khóa được thư mục tạm", err);
  }
  {
    std::lock_guard lock(live_mutex);
    live_folders().insert(dir);
  }
  return std::unique_ptr<DownloadFolder>(new DownloadFolder(dir, fd));
}

DownloadFolder::DownloadFolder(fs::path dir, int lock_fd)
    : dir_(std::move(dir)), lock_fd_(lock_fd) {}

DownloadFolder::~DownloadFolder() {
  {
    std::lock_guard lock(live_mutex);
    live_folders().erase(dir_);
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
  ::close(lock_fd_);
}

void remove_live_download_folders() {
  std::lock_guard lock(live_mutex);
  for (const fs::path& dir : live_folders()) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

void remove_stale_download_folders(const fs::path& temp_dir) {
  std::error_code ec;
  fs::directory_iterator it(temp_dir, ec);
  if (ec) return;
  const uid_t me = ::geteuid();
  for (const auto& entry : it) {
    const fs::path& dir = entry.path();
    if (!dir.filename().string().starts_with(kPrefix)) continue;
    struct stat st {};
    // Only this user's own folders, and never through a link.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) continue;
    if (held(dir, st)) continue;
    std::error_code remove_ec;
    fs::remove_all(dir, remove_ec);
  }
}

}  // namespace app::updater
