#include "updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "updater/failure.h"

namespace app::updater {

namespace {

// Headed by the kind of `err`, so the page can tell a full disk from a folder it may not write.
shell::Error os_error(const std::string& what, const std::filesystem::path& path, int err) {
  return os_failure(what + " " + path.string(), err);
}

}  // namespace

bool can_replace_program(const std::filesystem::path& target) {
  struct stat st {};
  if (target.empty() || ::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::filesystem::path dir = target.parent_path();
  struct stat dir_st {};
  if (::stat(dir.c_str(), &dir_st) != 0) return false;
  // The new file is written into the folder and renamed over the old one: both need write
  // and search on the folder (a read-only file system fails here too).
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  // In a sticky folder only the owner of the file or of the folder may replace the file.
  const uid_t me = ::geteuid();
  if ((dir_st.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && dir_st.st_uid != me) {
    return false;
  }
  return true;
}

shell::Result<void> install_program(const std::filesystem::path& target,
                                    const VerifiedBytes& update) {
  struct stat st {};
  if (target.empty() || ::stat(target.c_str(), &st) != 0) {
    return os_error("không tìm thấy chương trình đã cài", target, errno);
  }
  if (!S_ISREG(st.st_mode)) {
    return failure(FailureKind::Install, "không phải tệp chương trình: " + target.string());
  }

  const std::filesystem::path dir = target.parent_path();
  std::string temp = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600: not runnable until it is whole
  if (fd < 0) return os_error("không ghi được vào thư mục cài đặt", dir, errno);

  auto fail = [&](const char* what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return os_error(what, target, err);
  };
  const std::string& bytes = update.bytes();
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("không ghi được bản mới cho", errno);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("không ghi được bản mới cho", errno);
  // The permission bits only: a set-id bit never passes to a file written by this program.
  if (::fchmod(fd, st.st_mode & 0777) != 0) return fail("không đặt được quyền cho", errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("không ghi được bản mới cho", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("không thay được", errno);
  // The rename itself must survive a power cut too.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace app::updater
