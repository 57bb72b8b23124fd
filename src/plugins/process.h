#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace app {

// The process plug-in. Only `restart` is offered: the access list keeps `exit` from the
// page, and the plug-in does not carry it either.
class ProcessPlugin final : public shell::Plugin {
 public:
  // Replaces the process image; returns only on failure.
  using Exec =
      std::function<std::string(const std::string& program, const std::vector<std::string>& argv)>;

  ProcessPlugin();
  explicit ProcessPlugin(Exec exec) : exec_(std::move(exec)) {}
  std::string name() const override { return "process"; }
  void handle(const std::string& command, shell::CommandCall& call) override;

 private:
  Exec exec_;
};

// The arguments the program was started with, from /proc/self/cmdline.
std::vector<std::string> own_command_line();

// The program file at the path the running program was started from: the new file once
// an update has replaced it.
std::string program_file();

}  // namespace app
