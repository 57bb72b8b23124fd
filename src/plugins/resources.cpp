/*
 * Handles the resources plug-in's one command, close, answering the page through the call's
 * responder.
 */
#include "plugins/resources.h"

#include "lib/command_args.h"
#include "shell/dispatcher.h"

namespace app {

void ResourcesPlugin::handle(const std::string& command, shell::CommandCall& call) {
  if (command != "close") {
    call.responder.reject(shell::not_found_text(call.name));
    return;
  }
  try {
    std::uint64_t rid = ArgReader(call.name, call.args).u64("rid");
    // Ids above 32 bits are rejected before narrowing, so a large id cannot wrap onto a held
    // resource's id.
    if (rid > UINT32_MAX || !table_.close(static_cast<std::uint32_t>(rid))) {
      call.responder.reject("không có tài nguyên nào mang mã " + std::to_string(rid));
      return;
    }
    call.responder.resolve(nullptr);
  } catch (const ArgError& e) {
    call.responder.reject(e.what());
  }
}

}  // namespace app
