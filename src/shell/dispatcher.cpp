/*
 * Routes each incoming command. A name of the form "plugin:<module>|<command>" must pass the
 * access gate, then goes to the event or window core handlers or to the plugin whose name()
 * matches. Any other name goes to the fallback handler. dispatch wraps the routing so that an
 * exception becomes a rejection of the call instead of escaping.
 */
#include "shell/dispatcher.h"

#include <exception>

#include "shell/json_limits.h"

namespace shell {

std::string not_found_text(const std::string& name) {
  return "Command " + echo(name) + " not found";
}

std::string not_allowed_text(const std::string& name) {
  return "Command " + echo(name) + " not allowed by ACL";
}

Plugin* Dispatcher::plugin(const std::string& name) {
  // This is a linear search; if two plugins share a name, the first one registered wins.
  for (auto& p : plugins_) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

void Dispatcher::dispatch(CommandCall call) {
  // Handlers run inside the engine's C callbacks: nothing may unwind through them, and a
  // call whose handler failed still gets its answer.
  try {
    route(call);
  } catch (const std::exception& e) {
    call.responder.reject("the command failed: " + echo(e.what()));
  } catch (...) {
    call.responder.reject("the command failed");
  }
}

void Dispatcher::route(CommandCall& call) {
  if (call.name.starts_with("plugin:")) {
    // With no gate set, every plugin command is refused.
    bool allowed = gate_ && gate_->allows(call.name, call.window_label, call.origin);
    auto bar = call.name.find('|');
    if (!allowed || bar == std::string::npos)
      return call.responder.reject(not_allowed_text(call.name));
    // 7 is the length of "plugin:"; for example, "plugin:store|get" gives module "store" and
    // command "get".
    std::string module = call.name.substr(7, bar - 7);
    std::string command = call.name.substr(bar + 1);
    if (module == "event" || module == "window") return handle_core(module, command, call);
    if (Plugin* p = plugin(module)) return p->handle(command, call);
    return call.responder.reject(not_found_text(call.name));
  }
  if (!handler_ || !handler_(call)) {
    // A handler that returns false after already answering is not answered a second time.
    if (!call.responder.answered()) call.responder.reject(not_found_text(call.name));
  }
}

void Dispatcher::handle_core(const std::string& module, const std::string& command,
                             CommandCall& call) {
  if (module == "event" && command == "listen") return events_.listen(call);
  if (module == "event" && command == "unlisten") return events_.unlisten(call);
  if (module == "window" && command == "destroy") {
    call.responder.resolve(nullptr);
    return window_.destroy();
  }
  call.responder.reject(not_found_text(call.name));
}

}  // namespace shell
