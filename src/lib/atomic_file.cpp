/*
 * Replaces a file through a private temporary file in the same folder, then renames it over the
 * target, making missing folders on the way. Each failure returns a shell::Error naming the step,
 * the path and the system's error text. Once the temporary file exists, a failure also removes it.
 */
#include "lib/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace app {

namespace {

shell::Error os_error(const std::string& what, const std::filesystem::path& path, int err) {
  return shell::Error{what + " " + path.string() + ": " + std::strerror(err)};
}

}  // namespace

shell::Result<void> make_private_dirs(const std::filesystem::path& dir) {
  std::filesystem::path so_far;
  // Works one component at a time: for "/a/b" it tries "/", then "/a", then "/a/b". EEXIST is
  // passed over, so an existing folder keeps its own mode. An empty path makes nothing and
  // succeeds.
  for (const auto& part : dir) {
    so_far /= part;
    if (::mkdir(so_far.c_str(), 0700) != 0 && errno != EEXIST) {
      return os_error("không tạo được thư mục", so_far, errno);
    }
  }
  return {};
}

shell::Result<void> write_file_atomically(const std::filesystem::path& file,
                                          std::string_view contents) {
  return write_file_atomically(file, std::span<const std::string_view>(&contents, 1));
}

shell::Result<void> write_file_atomically(const std::filesystem::path& file,
                                          std::span<const std::string_view> parts) {
  const std::filesystem::path dir = file.parent_path();
  if (auto r = make_private_dirs(dir); !r) return r;

  // The temporary file is a hidden name in the target's own folder, so the rename stays on one
  // filesystem. mkstemp fills in the six X's.
  std::string temp = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return os_error("không tạo được tệp tạm trong", dir, errno);

  // errno is saved first because close and unlink may overwrite it before the message is built.
  auto fail = [&](const char* what) {
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return os_error(what, file, err);
  };
  if (::fchmod(fd, 0600) != 0) return fail("không đặt được quyền cho");
  for (std::string_view contents : parts) {
    for (std::size_t done = 0; done < contents.size();) {
      ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
      // A short write resumes at `done`, and an interrupted write retries the same range.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("không ghi được");
      done += static_cast<std::size_t>(n);
    }
  }
  if (::fsync(fd) != 0) return fail("không ghi được");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return os_error("không ghi được", file, err);
  }
  // The rename happens only after fsync and close have succeeded, so the target name never points
  // at a partly written file.
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return os_error("không thay được", file, err);
  }
  // The rename itself must survive a power cut too.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The result of the folder's fsync does not change the outcome, because the file has already
  // been replaced.
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

}  // namespace app
