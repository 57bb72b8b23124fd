/*
 * Runs a program in a forked child with its standard error sent into a nonblocking pipe, then
 * polls for its exit while draining that pipe into `err_`. `start` forks and execs, and `wait`
 * loops every 20 ms until the child is reaped or the deadline passes. The destructor kills and
 * reaps a child that was never reaped, and the move constructor hands the pid and descriptor over
 * so that only one object does this.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testing_support {

Child Child::start(const std::string& binary, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    // dup2 clears close-on-exec on descriptor 2, so standard error survives the exec while both
    // original pipe ends close.
    dup2(fds[1], STDERR_FILENO);
    for (const auto& [k, v] : env) {
      if (v.empty())
        unsetenv(k.c_str());
      else
        setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails, so `wait` reports 127.
    _exit(127);
  }
  close(fds[1]);
  // Nonblocking, so `stderr_text` returns once the pipe is empty instead of waiting for the child
  // to close it.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  return Child(pid, fds[0]);
}

Child::Child(Child&& o) noexcept
    : pid_(o.pid_), err_fd_(o.err_fd_), err_(std::move(o.err_)), reaped_(o.reaped_) {
  // With -1 in both fields, the moved-from destructor neither kills nor closes anything.
  o.pid_ = -1;
  o.err_fd_ = -1;
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (err_fd_ >= 0) close(err_fd_);
}

std::string Child::stderr_text() {
  char buf[4096];
  ssize_t n;
  while (err_fd_ >= 0 && (n = read(err_fd_, buf, sizeof buf)) > 0) err_.append(buf, n);
  return err_;
}

std::optional<int> Child::wait(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    // Draining on every round keeps a chatty child from blocking on a full pipe.
    stderr_text();
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // A second drain after reaping picks up what the child wrote just before it exited.
      stderr_text();
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // Death by signal follows the shell convention, so SIGKILL (9) gives 137.
      return 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace testing_support
