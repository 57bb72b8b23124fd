#include "auth/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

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

class Wait {
 public:
  Wait(const WaitLimits& limits, std::string_view redirect_uri, std::string_view expected_state,
       std::atomic<bool>& cancelled)
      : limits_(limits),
        deadline_(Clock::now() + limits.timeout),
        redirect_uri_(redirect_uri),
        expected_state_(expected_state),
        cancelled_(cancelled) {}

  // The deadline, then the cancel flag: what ends a wait between connections.
  std::optional<OAuthOutcome> interrupted() {
    if (Clock::now() >= deadline_) return shell::Error{std::string(kTimedOut)};
    if (cancelled_.exchange(false)) return shell::Error{std::string(kCancelled)};
    return std::nullopt;
  }

  OAuthOutcome run(int listener) {
    for (;;) {
      if (auto stop = interrupted()) return std::move(*stop);
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        int err = errno;
        // A client that gave up before being accepted is no failure of the listener.
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ECONNABORTED) {
          wait_readable(listener, poll_ms(deadline_, limits_.turn));
          continue;
        }
        return system_error(err);
      }
      Socket conn(fd);
      if (auto outcome = serve(conn)) return std::move(*outcome);
    }
  }

 private:
  // One connection: its request line within its own deadline, then its answer. An outcome
  // ends the wait; so do the wait's deadline and a cancel that come while it is served.
  std::optional<OAuthOutcome> serve(const Socket& conn) {
    auto until = std::min(Clock::now() + limits_.connection, deadline_);
    std::string line;
    char buf[4096];
    for (;;) {
      if (auto stop = interrupted()) return stop;
      if (Clock::now() >= until) return std::nullopt;  // too slow: closed without an answer
      if (!wait_readable(conn.fd(), poll_ms(until, limits_.turn))) continue;
      std::size_t room = kMaxRequestLine - line.size();
      ssize_t n = ::recv(conn.fd(), buf, std::min(sizeof buf, room), MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return std::nullopt;
      }
      if (n == 0) break;  // the stream's end also ends the line
      std::size_t before = line.size();
      line.append(buf, static_cast<std::size_t>(n));
      if (auto lf = line.find('\n', before); lf != std::string::npos) {
        line.resize(lf + 1);
        break;
      }
      if (line.size() >= kMaxRequestLine) {
        answer_and_close(conn, answer_overlong_line().answer, until);
        return std::nullopt;
      }
    }
    Reply reply = answer_request_line(line, expected_state_, redirect_uri_);
    answer_and_close(conn, reply.answer, until);
    return std::move(reply.outcome);
  }

  const WaitLimits limits_;
  const Clock::time_point deadline_;
  std::string_view redirect_uri_;
  std::string_view expected_state_;
  std::atomic<bool>& cancelled_;
};

}  // namespace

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
                                     std::atomic<bool>& cancelled) {
  int flags = ::fcntl(listener.fd(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return system_error(errno);
  }
  return Wait(limits, redirect_uri, expected_state, cancelled).run(listener.fd());
}

}  // namespace app::loopback
