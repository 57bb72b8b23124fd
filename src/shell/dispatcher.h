#pragma once
// The one dispatch point of page calls: the access list for "plugin:" commands, the shell's
// own event and window commands, the plug-ins, and the program's command handler. Every
// call gets exactly one answer, also when a handler throws. Platform-free.

#include <memory>
#include <string>
#include <vector>

#include "shell/event_registry.h"
#include "shell/shell.h"

namespace shell {

class Dispatcher {
 public:
  // What the window offers the page through plugin:window|… .
  class WindowCommands {
   public:
    virtual ~WindowCommands() = default;
    // Closes the window without asking the page. May be called any number of times.
    virtual void destroy() = 0;
  };

  Dispatcher(std::shared_ptr<const CommandGate> gate, std::vector<std::unique_ptr<Plugin>>& plugins,
             CommandHandler handler, WindowCommands& window)
      : gate_(std::move(gate)), plugins_(plugins), handler_(std::move(handler)), window_(window) {}

  // Main thread.
  void dispatch(CommandCall call);

  EventRegistry& events() { return events_; }
  const EventRegistry& events() const { return events_; }
  Plugin* plugin(const std::string& name);

 private:
  void route(CommandCall& call);
  void handle_core(const std::string& module, const std::string& command, CommandCall& call);

  std::shared_ptr<const CommandGate> gate_;
  std::vector<std::unique_ptr<Plugin>>& plugins_;
  CommandHandler handler_;
  WindowCommands& window_;
  EventRegistry events_;
};

// "Command <name> not found" / "Command <name> not allowed by ACL", with the name cut to a
// short prefix.
std::string not_found_text(const std::string& name);
std::string not_allowed_text(const std::string& name);

}  // namespace shell
