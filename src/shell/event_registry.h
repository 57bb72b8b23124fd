#pragma once
// The page's event listeners (plugin:event|listen and |unlisten): which events the page
// listens to, by listener id. Platform-free; the backend emits through it.

#include <cstdint>
#include <map>
#include <string>

#include "shell/shell.h"

namespace shell {

class EventRegistry {
 public:
  // listen {event}: answers the new listener's id. unlisten {event, eventId}: answers null,
  // also for an id that is not listening (the page may stop twice). Missing or ill-typed
  // arguments are refused with the shell's argument texts. Main thread.
  void listen(CommandCall& call);
  void unlisten(CommandCall& call);

  bool has_listener(const std::string& event) const { return listeners_.contains(event); }
  // A new document, or a page whose process died, listens to nothing.
  void clear() { listeners_.clear(); }

 private:
  std::multimap<std::string, std::uint64_t> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace shell
