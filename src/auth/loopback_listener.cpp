#include "auth/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace app::loopback {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After the answer, unread request bytes are drained for at most this long: closing a
// socket with unread input resets the connection, and the browser would drop the page.
constexpr milliseconds kDrain{100};

shell::Error system_error(int err) { return {std::system_category().message(err)}; }

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Milliseconds left until `until`, for poll: never negative, at most `cap`.
int poll_ms(Clock::time_point until, milliseconds cap) {
  auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
  return static_cast<int>(std::clamp(left, milliseconds(0), cap).count());
}

bool wait_readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

bool would_block(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

// Writes all of `bytes` unless the client stops taking them before `until`.
void write_all(int fd, std::string_view bytes, Clock::time_point until) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, poll_ms(until, milliseconds(1000))) > 0) continue;
    }
    return;
  }
}

// The answer in full, then end of output, then whatever the client still sends, briefly.
void answer_and_close(const Socket& conn, std::string_view answer, Clock::time_point until) {
  if (!answer.empty()) {
    write_all(conn.fd(), answer, until);
    ::shutdown(conn.fd(), SHUT_WR);
    auto drain_until = Clock::now() + kDrain;
    char sink[4096];
    while (Clock::now() < drain_until && wait_readable(conn.fd(), poll_ms(drain_until, kDrain))) {
      ssize_t n = ::recv(conn.fd(), sink, sizeof sink, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
  }
}

// One accepted connection: it reads its request line, then writes its answer, then drains.
struct Connection {
  Connection(int fd, Clock::time_point until) : socket(fd), until(until) {}
  Socket socket;
  // The request line's deadline; once answered, the end of the write, then of the drain.
  Clock::time_point until;
  std::string line;
  std::string pending;  // answer bytes not yet written
  bool answered = false;
  bool done = false;  // to be closed
};

class Wait {
 public:
  Wait(const WaitLimits& limits, std::string_view redirect_uri, std::string_view expected_state,
       WaitStop& stop)
      : limits_(limits),
        deadline_(Clock::now() + limits.timeout),
        redirect_uri_(redirect_uri),
        expected_state_(expected_state),
        stop_(stop) {}

  // Every connection is served side by side, so that one that is idle or slow never holds
  // back the browser's redirect behind it.
  OAuthOutcome run(int listener) {
    std::vector<pollfd> polled;
    for (;;) {
      // After every wake-up, whatever the connections do: the deadline, then a stop.
      if (Clock::now() >= deadline_) return shell::Error{std::string(kTimedOut)};
      if (stop_.requested()) return stopped(listener);
      auto now = Clock::now();
      auto wake = std::min(deadline_, now + limits_.turn);
      polled.assign({pollfd{listener, POLLIN, 0}, pollfd{stop_.fd(), POLLIN, 0}});
      for (const auto& c : connections_) {
        short events = c->answered && !c->pending.empty() ? POLLOUT : POLLIN;
        polled.push_back(pollfd{c->socket.fd(), events, 0});
        wake = std::min(wake, c->until);
      }
      if (::poll(polled.data(), polled.size(), poll_ms(wake, limits_.turn)) < 0 && errno != EINTR) {
        return system_error(errno);
      }
      // Served before new ones are accepted: their pollfd entries line up with the list.
      for (std::size_t i = 0; i < connections_.size(); ++i) {
        Connection& c = *connections_[i];
        if (polled[i + kFirstConnection].revents != 0) {
          if (auto outcome = serve(c)) return std::move(*outcome);
        }
        if (!c.done && Clock::now() >= c.until) c.done = true;  // too slow: closed as it is
      }
      std::erase_if(connections_, [](const auto& c) { return c->done; });
      if (polled[0].revents != 0) {
        if (auto failed = accept_waiting(listener)) return std::move(*failed);
      }
    }
  }

 private:
  // How many connections are served at once. Past it the oldest goes: it has had the most
  // time, and the newest is the likeliest to be the browser coming back.
  static constexpr std::size_t kMaxConnections = 16;
  // Polled before the connections: the listener, then the stop.
  static constexpr std::size_t kFirstConnection = 2;

  // A stopped wait gives no code. What the connections have sent by now is answered, a
  // callback with the cancelled page, so the browser says what happened; nothing more is
  // waited for.
  OAuthOutcome stopped(int listener) {
    // A failing accept changes nothing now: the wait ends cancelled either way.
    (void)accept_waiting(listener);
    for (auto& c : connections_) {
      if (!c->answered && !c->done) {
        std::optional<Reply> reply;
        std::size_t before = 0;
        do {
          before = c->line.size();
          reply = take_line(*c);
        } while (!reply && !c->done && c->line.size() != before);
        if (reply) answer(*c, reply->outcome ? page_answer(kCancelledMessage) : reply->answer);
      }
      if (c->answered && !c->pending.empty()) write_pending(*c);
      // Unread input would reset the connection, and the browser would drop the page.
      char sink[4096];
      while (::recv(c->socket.fd(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    }
    return shell::Error{std::string(kCancelled)};
  }

  std::optional<OAuthOutcome> accept_waiting(int listener) {
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        int err = errno;
        // A client that gave up before being accepted is no failure of the listener.
        if (would_block(err) || err == ECONNABORTED) return std::nullopt;
        return system_error(err);
      }
      if (connections_.size() >= kMaxConnections) connections_.erase(connections_.begin());
      auto until = std::min(Clock::now() + limits_.connection, deadline_);
      connections_.push_back(std::make_unique<Connection>(fd, until));
    }
    return std::nullopt;
  }

  // One step of one connection that poll found ready. An outcome ends the wait.
  std::optional<OAuthOutcome> serve(Connection& c) {
    if (!c.answered) return read_line(c);
    if (!c.pending.empty()) {
      write_pending(c);
      return std::nullopt;
    }
    char sink[4096];
    ssize_t n = ::recv(c.socket.fd(), sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && !would_block(errno))) c.done = true;
    return std::nullopt;
  }

  // One read of the request line; once the line is whole (or too long), what it leads to.
  std::optional<Reply> take_line(Connection& c) {
    char buf[4096];
    std::size_t room = kMaxRequestLine - c.line.size();
    ssize_t n = ::recv(c.socket.fd(), buf, std::min(sizeof buf, room), MSG_DONTWAIT);
    if (n < 0) {
      if (!would_block(errno)) c.done = true;
      return std::nullopt;
    }
    // The stream's end also ends the line.
    if (n > 0) {
      std::size_t before = c.line.size();
      c.line.append(buf, static_cast<std::size_t>(n));
      if (auto lf = c.line.find('\n', before); lf != std::string::npos) {
        c.line.resize(lf + 1);
      } else if (c.line.size() >= kMaxRequestLine) {
        return answer_overlong_line();
      } else {
        return std::nullopt;
      }
    }
    return answer_request_line(c.line, expected_state_, redirect_uri_);
  }

  std::optional<OAuthOutcome> read_line(Connection& c) {
    std::optional<Reply> reply = take_line(c);
    if (!reply) return std::nullopt;
    if (reply->outcome) {
      // A stop that came while the line was on its way wins: the next turn ends the wait.
      if (!stop_.settle()) {
        answer(c, page_answer(kCancelledMessage));
        return std::nullopt;
      }
      // The wait ends with this connection: its page is written in full first.
      answer_and_close(c.socket, reply->answer, Clock::now() + limits_.connection);
      c.done = true;
      return std::move(reply->outcome);
    }
    answer(c, std::move(reply->answer));
    return std::nullopt;
  }

  // Nothing to answer: closed in silence.
  void answer(Connection& c, std::string bytes) {
    if (bytes.empty()) {
      c.done = true;
      return;
    }
    c.answered = true;
    c.pending = std::move(bytes);
    c.until = Clock::now() + limits_.connection;
    write_pending(c);
  }

  // Then the end of output, and whatever the client still sends is read for kDrain: closing
  // a socket with unread input resets the connection, and the browser would drop the page.
  void write_pending(Connection& c) {
    ssize_t n =
        ::send(c.socket.fd(), c.pending.data(), c.pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (!would_block(errno)) c.done = true;
      return;
    }
    c.pending.erase(0, static_cast<std::size_t>(n));
    if (c.pending.empty()) {
      ::shutdown(c.socket.fd(), SHUT_WR);
      c.until = Clock::now() + kDrain;
    }
  }

  const WaitLimits limits_;
  const Clock::time_point deadline_;
  std::string_view redirect_uri_;
  std::string_view expected_state_;
  WaitStop& stop_;
  // Oldest first.
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace

shell::Result<std::unique_ptr<WaitStop>> WaitStop::create() {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return system_error(errno);
  return std::unique_ptr<WaitStop>(new WaitStop(fd));
}

WaitStop::~WaitStop() { ::close(fd_); }

void WaitStop::request() {
  int waiting = kWaiting;
  if (state_.compare_exchange_strong(waiting, kStopped) || waiting == kStopped) {
    ::eventfd_write(fd_, 1);
  }
}

bool WaitStop::settle() {
  int waiting = kWaiting;
  return state_.compare_exchange_strong(waiting, kSettled);
}

shell::Result<Listener> Listener::open() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return system_error(errno);
  Listener listener(fd);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    return system_error(errno);
  }
  return listener;
}

Listener::Listener(Listener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Listener& Listener::operator=(Listener&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Listener::~Listener() {
  if (fd_ >= 0) ::close(fd_);
}

shell::Result<std::uint16_t> Listener::port() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    return system_error(errno);
  }
  return static_cast<std::uint16_t>(ntohs(addr.sin_port));
}

OAuthOutcome wait_for_oauth_callback(Listener listener, const WaitLimits& limits,
                                     std::string_view redirect_uri, std::string_view expected_state,
                                     WaitStop& stop) {
  int flags = ::fcntl(listener.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return system_error(errno);
  }
  return Wait(limits, redirect_uri, expected_state, stop).run(listener.fd());
}

}  // namespace app::loopback
