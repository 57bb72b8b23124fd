#pragma once
// The one-shot loopback listener that catches a Google sign-in's redirect. POSIX sockets; no
// GTK. Blocking functions: run them on the blocking pool, never on the main thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "auth/loopback_http.h"
#include "shell/result.h"

namespace app::loopback {

// A TCP listener on 127.0.0.1 with a port the system chose. Closed when destroyed.
class Listener {
 public:
  // Failure: the system's error text.
  static shell::Result<Listener> open();

  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener();

  shell::Result<std::uint16_t> port() const;
  int fd() const { return fd_; }

 private:
  explicit Listener(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct WaitLimits {
  std::chrono::milliseconds timeout;
  // All the time one connection gets to send its request line, however it trickles. The
  // connections are served side by side, so this is no delay to the others.
  std::chrono::milliseconds connection = std::chrono::seconds(5);
  // How often an idle wait looks at the deadline and the cancel flag.
  std::chrono::milliseconds turn = std::chrono::milliseconds(100);
};

// Serves connections, several at once (past a small bound the oldest is dropped), until one
// carries the expected callback, the timeout passes, or `cancelled` is found set (it is
// swapped back to false). Closes the listener and every connection on return.
// Blocking; any thread.
OAuthOutcome wait_for_oauth_callback(Listener listener, const WaitLimits& limits,
                                     std::string_view redirect_uri, std::string_view expected_state,
                                     std::atomic<bool>& cancelled);

}  // namespace app::loopback
