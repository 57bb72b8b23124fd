#include "plugins/process.h"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "shell/dispatcher.h"

namespace app {

std::vector<std::string> own_command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// After an update has replaced the file, the link names the old file with " (deleted)"
// appended, and the new file is wanted.
std::string program_file() {
  char buffer[4096];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "/proc/self/exe";
  std::string path(buffer, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

namespace {

std::string exec_program(const std::string& program, const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  std::fflush(nullptr);
  // Descriptors that libraries opened without close-on-exec must not pile up in each
  // restarted instance.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execv(program.c_str(), raw.data());
  return std::strerror(errno);
}

}  // namespace

ProcessPlugin::ProcessPlugin() : exec_(exec_program) {}

void ProcessPlugin::handle(const std::string& command, shell::CommandCall& call) {
  if (command != "restart") {
    call.responder.reject(shell::not_found_text(call.name));
    return;
  }
  // The same program file, with the arguments it was started with. The page has flushed
  // its storage before it asks; writes still queued are finished first all the same.
  if (call.app) call.app->prepare_exit();
  std::vector<std::string> argv = own_command_line();
  if (argv.empty()) argv.push_back("mentaro");
  std::string error = exec_(program_file(), argv);
  // Still running: this stays the program of its data folder.
  if (call.app) call.app->cancel_exit();
  call.responder.reject("không khởi động lại được: " + error);
}

}  // namespace app
