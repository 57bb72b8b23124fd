#pragma once
// The one-shot loopback listener that catches a Google sign-in's redirect. POSIX sockets; no
// GTK. Blocking functions: run them on the blocking pool, never on the main thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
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

// Ends a wait from another thread. A stop wakes the wait's poll at once, and the wait looks
// again just before it answers a callback, so that no request read after a stop gives a code.
class WaitStop {
 public:
  // Failure: the system's error text.
  static shell::Result<std::unique_ptr<WaitStop>> create();
  WaitStop(const WaitStop&) = delete;
  WaitStop& operator=(const WaitStop&) = delete;
  ~WaitStop();

  // Ends the wait unless it has settled on a callback already. Any thread.
  void request();
  // Whether a stop came before the wait settled. Any thread.
  bool requested() const { return state_.load() == kStopped; }
  // The wait's, just before it answers a callback: true when no stop came first, and from
  // then on a stop changes nothing.
  bool settle();
  // Readable once a stop was requested; the wait polls it beside its sockets.
  int fd() const { return fd_; }

 private:
  explicit WaitStop(int fd) : fd_(fd) {}
  enum State : int { kWaiting, kStopped, kSettled };
  std::atomic<int> state_{kWaiting};
  int fd_;
};

struct WaitLimits {
  std::chrono::milliseconds timeout;
  // All the time one connection gets to send its request line, however it trickles. The
  // connections are served side by side, so this is no delay to the others.
  std::chrono::milliseconds connection = std::chrono::seconds(5);
  // How often an idle wait wakes by itself; a stop, a request and the deadline wake it sooner.
  std::chrono::milliseconds turn = std::chrono::milliseconds(100);
};

// Serves connections, several at once (past a small bound the oldest is dropped), until one
// carries the expected callback, the timeout passes, or `stop` is requested. A stopped wait
// gives no code: a callback that has come by then gets the cancelled page. Closes the
// listener and every connection on return. Blocking; any thread.
OAuthOutcome wait_for_oauth_callback(Listener listener, const WaitLimits& limits,
                                     std::string_view redirect_uri, std::string_view expected_state,
                                     WaitStop& stop);

}  // namespace app::loopback
