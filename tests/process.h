#pragma once
// Starting the built program from tests: its exit status and standard error.

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class Child {
 public:
  // Starts `binary` with `args`; `env` entries are set (an empty value unsets).
  static Child start(const std::string& binary, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {});
  Child(Child&& other) noexcept;
  ~Child();

  // Waits up to `seconds`; the exit status, or nothing if it is still running.
  std::optional<int> wait(double seconds);
  std::string stderr_text();  // all it wrote so far (drains the pipe)
  pid_t pid() const { return pid_; }

 private:
  Child(pid_t pid, int err_fd) : pid_(pid), err_fd_(err_fd) {}
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::string err_;
  bool reaped_ = false;
};

}  // namespace testing_support
