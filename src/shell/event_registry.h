#pragma once
// The page's event listeners (plugin:event|listen and |unlisten): which events the page
// listens to, by listener id. Platform-free; the backend emits through it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "shell/shell.h"

namespace shell {

// The page's own event names are short and it listens to a handful at once; a page that
// asks for more is refused rather than let grow the program without bound.
inline constexpr std::size_t kMaxEventNameBytes = 256;
inline constexpr std::size_t kMaxListeners = 1000;

class EventRegistry {
 public:
  // listen {event}: answers the new listener's id; refused for a name longer than
  // kMaxEventNameBytes, and while kMaxListeners listen already (until some stop, or the
  // next document). unlisten {event, eventId}: answers null, also for an id that is not
  // listening (the page may stop twice). Missing or ill-typed arguments are refused with
  // the shell's argument texts. Main thread.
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
