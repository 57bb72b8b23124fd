// The loopback listener with real socket clients: the bytes each client gets back, what ends
// the wait and when, and clients that misbehave.
#include "auth/loopback_listener.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "auth/google_loopback.h"

using namespace std::chrono_literals;
using namespace app::loopback;
using Clock = std::chrono::steady_clock;

namespace {

// The state the wait is told to expect. It holds a non-ASCII letter, so it can only match after
// the query is percent-decoded.
const std::string kState = "st4te-Đ";
// kState as it appears in a query, with the letter's UTF-8 bytes percent-encoded. It compares
// equal to kState only after decoding.
const std::string kStateQuery = "st4te-%C4%90";

// A browser stand-in: one connection to the listener.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // connect succeeds once the kernel queues the connection on the listening socket, before the
    // wait has accepted it. all_accepted checks that later step.
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~Client() { ::close(fd_); }

  // False once the listener has closed the connection.
  bool send(std::string_view bytes) {
    // MSG_NOSIGNAL makes a write to a connection the listener already closed fail with an error
    // instead of raising SIGPIPE and ending the test process. A short or failed send returns
    // false.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  // Everything until the listener closes; "<reset>" if it reset the connection.
  std::string read_all(std::chrono::milliseconds limit = 10s) {
    std::string out;
    // One deadline covers the whole read. Each poll waits at most 50 ms, so the deadline is
    // checked often, and a connection still open when it passes comes back as whatever was read
    // plus "<still open>".
    auto until = Clock::now() + limit;
    char buf[4096];
    while (Clock::now() < until) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero from recv is an orderly close, so the full answer has been read.
      if (n == 0) return out;
      // A failed recv, as after a reset, is marked in the text so a test can tell it from a clean
      // close.
      if (n < 0) return out + "<reset>";
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out + "<still open>";
  }

  // Whether the listener has closed its side within `limit`.
  bool closed_within(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    // poll also reports readable at end of stream. With no event before the limit, the connection
    // counts as open.
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char c;
    // MSG_PEEK leaves a pending byte for read_all. Zero (closed) or an error (reset) counts as
    // closed, while a pending data byte returns false.
    return ::recv(fd_, &c, 1, MSG_PEEK) <= 0;
  }

 private:
  int fd_ = -1;
};

std::string request(std::string_view target) {
  // The blank line after the headers is what completes the request. The trickling test leaves
  // those last four bytes off.
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";
}

// One wait on its own thread, as the blocking pool runs it.
class Waiting {
 public:
  // The listener is opened here on the test thread, so the port and redirect URI are known before
  // any Client connects.
  explicit Waiting(WaitLimits limits) : stop_(WaitStop::create().take()) {
    auto listener = Listener::open();
    EXPECT_TRUE(listener);
    port_ = listener.value().port().value();
    redirect_ = redirect_uri_for(port_);
    started_ = Clock::now();
    // The thread takes the listener by move and owns it from then on. It records ended_ right
    // after the wait returns, so timing checks measure the wait and not the test thread's wake-up.
    result_ = std::async(std::launch::async, [this, limits, l = listener.take()]() mutable {
      auto outcome = wait_for_oauth_callback(std::move(l), limits, redirect_, kState, *stop_);
      ended_ = Clock::now();
      return outcome;
    });
  }

  // A test that stops early must not leave its wait running.
  ~Waiting() {
    // A future from std::async blocks in its destructor until the task ends. result_ is declared
    // last, so it is destroyed first while stop_ still lives, and this request keeps that join
    // short instead of running to the deadline. valid() is false once outcome() has taken the
    // result.
    if (result_.valid()) stop_->request();
  }

  void cancel() { stop_->request(); }

  std::uint16_t port() const { return port_; }
  const std::string& redirect() const { return redirect_; }
  // Checks without blocking; ready means the wait has already ended.
  bool running() { return result_.wait_for(0s) != std::future_status::ready; }
  OAuthOutcome outcome() {
    // 20 s is at least the longest deadline these tests give a wait. get() can be called only
    // once, so outcome() is called once per Waiting.
    EXPECT_EQ(result_.wait_for(20s), std::future_status::ready);
    return result_.get();
  }
  // How long after `since` the wait ended.
  std::chrono::milliseconds ended_after(Clock::time_point since) const {
    // ended_ is written on the wait thread and is only ordered before this read once outcome() has
    // returned, so call this afterwards.
    return std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - since);
  }
  Clock::time_point started() const { return started_; }

 private:
  std::unique_ptr<WaitStop> stop_;
  std::uint16_t port_ = 0;
  std::string redirect_;
  Clock::time_point started_, ended_;
  std::future<OAuthOutcome> result_;
};

// timeout bounds the whole wait and connection bounds each accepted connection; for example,
// limits(20s, 600ms) drops a slow client after 600 ms while the wait goes on.
WaitLimits limits(std::chrono::milliseconds timeout = 20s,
                  std::chrono::milliseconds connection = 5s) {
  return WaitLimits{timeout, connection};
}

std::string failure(OAuthOutcome outcome) {
  // Turns an outcome into one comparable string: the error message, or "<success code>" so an
  // unexpected success shows its code in the failure output.
  return outcome ? "<success " + outcome.value().code + ">" : outcome.error().message;
}

// How many connections wait to be accepted by the listener on `port`, as the kernel counts
// them (the receive queue of a listening socket); -1 when there is no such listener.
int waiting_to_be_accepted(std::uint16_t port) {
  char local[16];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues;
    // The fields are slot, local address, remote address, state, then tx_queue:rx_queue in hex.
    fields >> slot >> address >> remote >> state >> queues;
    // State 0A is a listening socket, whose rx_queue counts connections completed but not yet
    // accepted.
    if (address == local && state == "0A") {
      // The part after the colon is parsed as hex; for example, "00000000:00000002" gives 2.
      return std::stoi(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  return -1;
}

// Until the wait holds every connection opened so far.
void all_accepted(std::uint16_t port) {
  // Polls every millisecond for up to 10 s. ASSERT in a void helper only returns from the helper,
  // so a caller still runs on after a failure here.
  auto until = Clock::now() + 10s;
  while (waiting_to_be_accepted(port) != 0 && Clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(waiting_to_be_accepted(port), 0);
}

}  // namespace

TEST(LoopbackListener, ListensOnLoopbackOnly) {
  auto listener = Listener::open();
  ASSERT_TRUE(listener);
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  // getsockname reports the address the listener really bound; it must be loopback rather than
  // every interface, and the port must not be 0.
  ASSERT_EQ(::getsockname(listener.value().fd(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  EXPECT_EQ(ntohl(addr.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_GT(listener.value().port().value(), 0);
}

TEST(LoopbackListener, WrongPathsAndStatesKeepWaitingThenTheCallbackEndsIt) {
  Waiting wait(limits());
  // Paths match exactly and case-sensitively, so a wrong-case or trailing-slash path gets 404. On
  // the right path, a missing state, a state differing in case, or a malformed percent-escape gets
  // 400.
  const std::pair<std::string, std::string_view> ignored[] = {
      {"/favicon.ico", kNotFound},
      {"/CALLBACK?state=" + kStateQuery + "&code=x", kNotFound},
      {"/callback/?state=" + kStateQuery + "&code=x", kNotFound},
      {"/callback?code=abc", kBadRequest},
      {"/callback?state=ST4TE-%C4%90&code=abc", kBadRequest},
      {"/callback?state=" + kStateQuery + "%zz&code=abc", kBadRequest},
  };
  for (const auto& [target, answer] : ignored) {
    // Each request gets its own connection. The listener answers and closes it, which is what lets
    // read_all return, and the wait keeps running.
    Client c(wait.port());
    ASSERT_TRUE(c.send(request(target)));
    EXPECT_EQ(c.read_all(), answer) << target;
    EXPECT_TRUE(wait.running()) << target;
  }
  // A connection that says nothing and goes away changes nothing either.
  { Client silent(wait.port()); }

  Client c(wait.port());
  // The query is percent-decoded with '+' read as a space, so "4%2F0Ab+c" becomes "4/0Ab c". The
  // extra scope parameter is ignored.
  ASSERT_TRUE(c.send(request("/callback?state=" + kStateQuery + "&code=4%2F0Ab+c&scope=email")));
  EXPECT_EQ(c.read_all(), page_answer(kSignedInMessage));
  auto outcome = wait.outcome();
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome.value().code, "4/0Ab c");
  EXPECT_EQ(outcome.value().state, kState);
  // The outcome carries the same redirect URI the wait was started with.
  EXPECT_EQ(outcome.value().redirect_uri, wait.redirect());
}

TEST(LoopbackListener, RefusalsEndTheWaitWithTheRefusedPage) {
  // An error parameter wins over a code, and an empty code counts as missing. Each case ends the
  // wait with a failure while the browser still gets the refused page.
  const std::pair<std::string, std::string> cases[] = {
      {"state=" + kStateQuery + "&error=access_denied", "Google từ chối: access_denied"},
      {"state=" + kStateQuery + "&code=x&error=y", "Google từ chối: y"},
      {"code=&state=" + kStateQuery, "thiếu mã từ Google"},
      {"state=" + kStateQuery, "thiếu mã từ Google"},
  };
  for (const auto& [query, text] : cases) {
    // A fresh wait per case, since each case ends its wait.
    Waiting wait(limits());
    Client c(wait.port());
    ASSERT_TRUE(c.send(request("/callback?" + query)));
    EXPECT_EQ(c.read_all(), page_answer(kRefusedMessage)) << query;
    EXPECT_EQ(failure(wait.outcome()), text);
  }
}

TEST(LoopbackListener, TimeoutEndsTheWaitOnTime) {
  Waiting wait(limits(400ms));
  EXPECT_EQ(failure(wait.outcome()), "quá hạn chờ đăng nhập Google");
  // Timed from started() plus 400 ms: the wait must end no earlier than its deadline and less than
  // 200 ms after it.
  auto late = wait.ended_after(wait.started() + 400ms);
  EXPECT_GE(late, 0ms);
  EXPECT_LT(late, 200ms);
}

TEST(LoopbackListener, CancelEndsTheWaitWithinATurn) {
  Waiting wait(limits());
  // Gives the wait time to be blocked in its loop before the cancel arrives.
  std::this_thread::sleep_for(250ms);
  auto cancelled_at = Clock::now();
  wait.cancel();
  EXPECT_EQ(failure(wait.outcome()), "người dùng đã huỷ đăng nhập Google");
  EXPECT_LT(wait.ended_after(cancelled_at), 200ms);
}

TEST(LoopbackListener, ACancelWakesTheWaitAtOnceBesideAnIdleConnection) {
  // Nothing but the cancel would wake this wait before its deadline.
  Waiting wait(WaitLimits{5s, 5s, 5s});
  // With an accepted idle connection and every limit 5 s away, only the stop can end this wait
  // early. all_accepted makes sure the wait, and not the kernel queue, holds the connection.
  Client ahead(wait.port());
  all_accepted(wait.port());
  auto cancelled_at = Clock::now();
  wait.cancel();
  EXPECT_EQ(failure(wait.outcome()), "người dùng đã huỷ đăng nhập Google");
  EXPECT_LT(wait.ended_after(cancelled_at), 1s);
  // The held connection is closed with no bytes sent, so read_all returns "" rather than "<still
  // open>" or "<reset>".
  EXPECT_EQ(ahead.read_all(1s), "") << "closed without an answer";
}

// What has come by the time the wait sees the cancel is answered: the callback with the
// cancelled page and no code, anything else as always.
TEST(LoopbackListener, RequestsThatCameBeforeTheCancelWasSeenAreToldItWasCancelled) {
  // No wait runs yet, so the clients connect and send into the kernel queue, and the stop is
  // requested before the wait starts on this thread.
  auto listener = Listener::open();
  ASSERT_TRUE(listener);
  std::uint16_t port = listener.value().port().value();
  Client callback(port), favicon(port), silent(port);
  ASSERT_TRUE(callback.send(request("/callback?state=" + kStateQuery + "&code=late")));
  ASSERT_TRUE(favicon.send(request("/favicon.ico")));
  auto stop = WaitStop::create().take();
  stop->request();
  EXPECT_EQ(failure(wait_for_oauth_callback(listener.take(), limits(), redirect_uri_for(port),
                                            kState, *stop)),
            "người dùng đã huỷ đăng nhập Google");
  // The queued callback gets the cancelled page and gives no code. The unrelated request still
  // gets 404, and the silent one is closed empty.
  EXPECT_EQ(callback.read_all(), page_answer(kCancelledMessage));
  EXPECT_EQ(favicon.read_all(), kNotFound);
  EXPECT_EQ(silent.read_all(), "");
}

TEST(LoopbackListener, ATricklingClientHoldsNeitherCancelNorDeadline) {
  // Runs twice: once ended by a cancel at 700 ms with a 20 s deadline, and once by a 700 ms
  // deadline with no cancel. Both should end near the same moment.
  for (bool by_cancel : {true, false}) {
    Waiting wait(limits(by_cancel ? 20s : 700ms));
    Client c(wait.port());
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
      const std::string line = request("/callback?state=" + kStateQuery + "&code=x");
      // size() - 4 leaves off the final "\r\n\r\n", so the request never completes. One byte every
      // 30 ms keeps the connection active until stop is set or the line runs out.
      for (std::size_t i = 0; !stop && i < line.size() - 4; ++i) {
        // Once the listener closes the connection, send fails and the thread stops.
        if (!c.send(line.substr(i, 1))) break;
        std::this_thread::sleep_for(30ms);
      }
    });
    auto moment = wait.started() + 700ms;
    if (by_cancel) {
      std::this_thread::sleep_until(moment);
      wait.cancel();
    }
    auto outcome = wait.outcome();
    // The trickle is stopped and joined before c goes out of scope, because the thread writes
    // through c.
    stop = true;
    trickle.join();
    EXPECT_EQ(failure(outcome),
              by_cancel ? "người dùng đã huỷ đăng nhập Google" : "quá hạn chờ đăng nhập Google");
    // Both variants are timed from the same moment, started() plus 700 ms.
    EXPECT_LT(wait.ended_after(moment), 200ms) << (by_cancel ? "cancel" : "deadline");
  }
}

TEST(LoopbackListener, ASlowConnectionIsDroppedAtItsOwnDeadlineAndTheWaitGoesOn) {
  Waiting wait(limits(20s, 600ms));
  Client slow(wait.port());
  // A partial request line with no line feed, under a 600 ms connection limit.
  ASSERT_TRUE(slow.send("GET /callback?st"));
  auto sent = Clock::now();
  // Still trickling: one total deadline, not one per read.
  for (int i = 0; i < 4; ++i) {
    // Four more bytes over 400 ms. If each read restarted the 600 ms limit, the connection would
    // still be open below.
    std::this_thread::sleep_for(100ms);
    slow.send("a");
  }
  // The close must come about 600 ms after the first bytes, which is checked next to be under 1000
  // ms.
  EXPECT_TRUE(slow.closed_within(1s));
  EXPECT_LT(Clock::now() - sent, 1000ms);
  // The slow connection is dropped with no answer, unlike an overlong line, which gets 400.
  EXPECT_EQ(slow.read_all(), "") << "closed without an answer";
  EXPECT_TRUE(wait.running());

  Client c(wait.port());
  // The order of query parameters does not matter.
  ASSERT_TRUE(c.send(request("/callback?code=z&state=" + kStateQuery)));
  EXPECT_EQ(c.read_all(), page_answer(kSignedInMessage));
  EXPECT_EQ(wait.outcome().value().code, "z");
}

TEST(LoopbackListener, ASilentConnectionGetsFiveSeconds) {
  // limits() leaves the per-connection limit at its 5 s default.
  Waiting wait(limits(20s));
  Client silent(wait.port());
  auto opened = Clock::now();
  // Still open at 4.5 s and closed within the next second, under 5.6 s in total: the 5 s limit
  // plus room for scheduling.
  EXPECT_FALSE(silent.closed_within(4500ms));
  EXPECT_TRUE(silent.closed_within(1000ms));
  EXPECT_LT(Clock::now() - opened, 5600ms);
  EXPECT_EQ(silent.read_all(), "");
  // Nothing else would end this wait before its 20 s deadline.
  wait.cancel();
  EXPECT_EQ(failure(wait.outcome()), "người dùng đã huỷ đăng nhập Google");
}

TEST(LoopbackListener, IdleAndSlowClientsDoNotHoldBackTheRedirect) {
  struct Case {
    const char* what;
    // idle connections never send. Trickling ones get a byte every 50 ms, so they are neither
    // silent nor complete.
    int idle;
    int trickling;
  } cases[] = {
      {"six idle connections", 6, 0},
      {"more idle connections than are served at once", 40, 0},
      {"slow clients beside idle ones", 3, 3},
  };
  for (const auto& c : cases) {
    Waiting wait(limits());
    std::vector<std::unique_ptr<Client>> ahead;
    for (int i = 0; i < c.idle + c.trickling; ++i) {
      ahead.push_back(std::make_unique<Client>(wait.port()));
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
      while (!stop) {
        // The trickling clients are the entries after the first c.idle ones. ahead outlives the
        // browser, so every client stays open through the case.
        for (int i = c.idle; i < c.idle + c.trickling; ++i) ahead[i]->send("G");
        std::this_thread::sleep_for(50ms);
      }
    });
    std::this_thread::sleep_for(200ms);  // all of them accepted before the browser comes
    auto sent = Clock::now();
    Client browser(wait.port());
    ASSERT_TRUE(browser.send(request("/callback?state=" + kStateQuery + "&code=fast")));
    EXPECT_EQ(browser.read_all(3s), page_answer(kSignedInMessage)) << c.what;
    // Under 1 s means the callback was not held back until other connections reached their 5 s
    // limits.
    EXPECT_LT(Clock::now() - sent, 1s) << c.what;
    auto outcome = wait.outcome();
    stop = true;
    trickle.join();
    ASSERT_TRUE(outcome) << c.what;
    EXPECT_EQ(outcome.value().code, "fast");
  }
}

TEST(LoopbackListener, AWrongRequestIsAnsweredWhileAnotherConnectionIdles) {
  Waiting wait(limits());
  Client idle(wait.port());
  // Lets the idle connection be accepted before the request arrives.
  std::this_thread::sleep_for(100ms);
  auto sent = Clock::now();
  Client c(wait.port());
  ASSERT_TRUE(c.send(request("/favicon.ico")));
  EXPECT_EQ(c.read_all(3s), kNotFound);
  EXPECT_LT(Clock::now() - sent, 1s);
  EXPECT_TRUE(wait.running());
  wait.cancel();
  EXPECT_EQ(failure(wait.outcome()), "người dùng đã huỷ đăng nhập Google");
}

TEST(LoopbackListener, AnOverlongLineIsRefusedAndTheWaitGoesOn) {
  Waiting wait(limits());
  {
    // The whole line at the limit, its line feed included, is still read.
    std::string target = "/x" + std::string(kMaxRequestLine - 14, 'a');
    Client c(wait.port());
    ASSERT_TRUE(c.send("GET " + target + " HTTP/1\n"));
    // The line is 4 ("GET ") + 2 ("/x") + (kMaxRequestLine - 14) + 8 (" HTTP/1\n") bytes, exactly
    // kMaxRequestLine. It is served normally, and gets 404 because "/x..." is not the callback
    // path.
    ASSERT_EQ(("GET " + target + " HTTP/1\n").size(), kMaxRequestLine);
    EXPECT_EQ(c.read_all(), kNotFound);
  }
  {
    // One byte more, or a stream with no line feed at all, is answered 400.
    Client c(wait.port());
    // The code alone is kMaxRequestLine bytes, so the line is over the limit whatever else it
    // holds.
    std::string line = "GET /callback?state=" + kStateQuery +
                       "&code=" + std::string(kMaxRequestLine, 'c') + " HTTP/1.1\r\n";
    // The send result is ignored, since the listener may close before all bytes are taken.
    c.send(line);
    EXPECT_EQ(c.read_all(), kBadRequest);
  }
  {
    Client c(wait.port());
    // 1 MiB with no line feed. It is written on another thread because send can block while
    // buffers are full, and read_all must run alongside it to see the 400 and the close.
    std::string flood(1 << 20, 'A');
    std::thread writer([&] { c.send(flood); });
    EXPECT_EQ(c.read_all(), kBadRequest);
    writer.join();
  }
  // None of the three bad connections ended the wait, so a proper callback still succeeds.
  EXPECT_TRUE(wait.running());
  Client c(wait.port());
  ASSERT_TRUE(c.send(request("/callback?state=" + kStateQuery + "&code=ok")));
  EXPECT_EQ(c.read_all(), page_answer(kSignedInMessage));
  EXPECT_EQ(wait.outcome().value().code, "ok");
}

TEST(LoopbackListener, TheListenerIsClosedWhenTheWaitEnds) {
  Waiting wait(limits(300ms));
  auto port = wait.port();
  EXPECT_FALSE(wait.outcome());
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // After the wait ended at its 300 ms deadline, nothing listens on the port, so connect fails.
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

// The command around the wait, with a stand-in opener in place of the desktop's browser.
namespace {

// Stands in for the browser: the URL the opener got and a thread that plays the redirect. Joining
// it in the destructor keeps the thread from outliving the test.
struct Browser {
  std::string opened;
  std::thread visit;
  ~Browser() {
    if (visit.joinable()) visit.join();
  }
};

std::uint16_t port_in(const std::string& url) {
  std::smatch m;
  // Matches the percent-encoded redirect_uri at the very end of the URL. The port digits are group
  // 1, and a URL without it gives 0.
  std::regex re("&redirect_uri=http%3A%2F%2F127\\.0\\.0\\.1%3A(\\d+)%2Fcallback$");
  return std::regex_search(url, m, re) ? static_cast<std::uint16_t>(std::stoi(m[1])) : 0;
}

app::GoogleOauthLoopbackArgs args(std::uint64_t ticket, std::string auth_url =
                                                            "https://accounts.google.com/o/oauth2/"
                                                            "v2/auth?client_id=c&state=S") {
  // The second field, "S", is the state that the callbacks in these tests send back.
  return {std::move(auth_url), "S", 180, ticket};
}

}  // namespace

TEST(GoogleOauthLoopback, OpensTheBrowserUrlAndAnswersTheRedirect) {
  Browser browser;
  app::GoogleSignIns sign_ins;
  // A cancel made while nothing was asked for does not carry over to the next ask.
  sign_ins.cancel();  // an earlier cancel, while no sign-in was asked for
  auto outcome =
      sign_ins.run(args(sign_ins.ask()), [&](const std::string& url) -> shell::Result<void> {
        browser.opened = url;
        // The opener returns at once. The visit thread then connects to the port parsed from the
        // URL, as the redirect would.
        browser.visit = std::thread([port = port_in(url)] {
          Client c(port);
          c.send(request("/callback?state=S&code=4%2F0AX"));
          c.read_all();
        });
        return {};
      });
  ASSERT_TRUE(outcome) << outcome.error().message;
  std::uint16_t port = port_in(browser.opened);
  ASSERT_NE(port, 0) << browser.opened;
  // The redirect_uri is appended to the given URL, percent-encoded, with the port the listener
  // got.
  EXPECT_EQ(browser.opened,
            "https://accounts.google.com/o/oauth2/v2/auth?client_id=c&state=S"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                std::to_string(port) + "%2Fcallback");
  EXPECT_EQ(outcome.value().code, "4/0AX");
  EXPECT_EQ(outcome.value().state, "S");
  EXPECT_EQ(outcome.value().redirect_uri, "http://127.0.0.1:" + std::to_string(port) + "/callback");
}

TEST(GoogleOauthLoopback, RefusedBeforeAnyListenerOrBrowser) {
  bool opened = false;
  auto opener = [&](const std::string&) -> shell::Result<void> {
    opened = true;
    return {};
  };
  app::GoogleSignIns sign_ins;
  // These are refused before any opener call: no path, plain http, a different host, and an empty
  // URL.
  for (const char* url : {"https://accounts.google.com", "http://accounts.google.com/auth?x=1",
                          "https://accounts.google.co/auth?x=1", ""}) {
    EXPECT_EQ(failure(sign_ins.run(args(sign_ins.ask(), url), opener)),
              "URL đăng nhập không hợp lệ")
        << url;
  }
  EXPECT_FALSE(opened);
  // The opener's own text, and the listener goes with it.
  std::uint16_t port = 0;
  auto outcome =
      sign_ins.run(args(sign_ins.ask()), [&](const std::string& url) -> shell::Result<void> {
        port = port_in(url);
        return shell::Error{"Failed to find default application for content type"};
      });
  EXPECT_EQ(failure(std::move(outcome)), "Failed to find default application for content type");
  ASSERT_NE(port, 0);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // After the opener failed, its listener is closed too.
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
}

TEST(GoogleOauthLoopback, ANewSignInReplacesTheWaitingOneAtOnceAndCancelEndsTheNewOne) {
  app::GoogleSignIns sign_ins;
  std::promise<void> first_opened;
  // The ticket is asked for when the lambda is made, on this thread, so the asks happen in a fixed
  // order.
  auto first = std::async(std::launch::async, [&, ticket = sign_ins.ask()] {
    return sign_ins.run(args(ticket), [&](const std::string&) -> shell::Result<void> {
      first_opened.set_value();
      return {};
    });
  });
  // The first run is past its opener and waiting on its listener.
  first_opened.get_future().wait();

  // As after a reload: the page starts again while the first still waits.
  auto asked_at = Clock::now();
  std::promise<std::chrono::milliseconds> second_opened;
  auto second = std::async(std::launch::async, [&, ticket = sign_ins.ask()] {
    return sign_ins.run(args(ticket), [&](const std::string&) -> shell::Result<void> {
      second_opened.set_value(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked_at));
      return {};
    });
  });
  // The second ask replaces the waiting first run, which ends with the replaced message.
  EXPECT_EQ(failure(first.get()), "một lần đăng nhập Google mới đã thay lần này");
  // The second browser opens within 500 ms of the ask, so the replacement does not wait for the
  // first run to wind down.
  EXPECT_LT(second_opened.get_future().get(), 500ms);
  // Still waiting after 300 ms: being a replacement does not end the new run.
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout) << "the new one waits";

  auto cancelled_at = Clock::now();
  sign_ins.cancel();
  EXPECT_EQ(failure(second.get()), "người dùng đã huỷ đăng nhập Google");
  EXPECT_LT(Clock::now() - cancelled_at, 200ms);

  // With nothing waiting, a sign-in starts as before; a cancel after its browser opened ends it.
  auto third = sign_ins.run(args(sign_ins.ask()), [&](const std::string&) -> shell::Result<void> {
    // A cancel from inside the opener, after the run has its ticket, still ends that run.
    sign_ins.cancel();
    return {};
  });
  EXPECT_EQ(failure(std::move(third)), "người dùng đã huỷ đăng nhập Google");
}

// On a busy machine the page's "Hủy" can arrive before the worker that runs the sign-in has
// started: it still ends that sign-in, and only the sign-ins asked for before it.
TEST(GoogleOauthLoopback, ACancelEndsASignInThatHasNotStartedYet) {
  app::GoogleSignIns sign_ins;
  bool opened = false;
  // The order is ticket, then cancel, then run, and the cancel covers tickets asked for before it.
  auto ticket = sign_ins.ask();
  sign_ins.cancel();
  EXPECT_EQ(failure(sign_ins.run(args(ticket),
                                 [&](const std::string&) -> shell::Result<void> {
                                   opened = true;
                                   return {};
                                 })),
            "người dùng đã huỷ đăng nhập Google");
  EXPECT_FALSE(opened) << "nothing is opened for a cancelled sign-in";

  // Asked for after the cancel: it waits for its browser and completes.
  Browser browser;
  // The ticket here is asked for after the cancel, so the cancel does not touch it.
  auto outcome =
      sign_ins.run(args(sign_ins.ask()), [&](const std::string& url) -> shell::Result<void> {
        browser.visit = std::thread([port = port_in(url)] {
          Client c(port);
          c.send(request("/callback?state=S&code=after"));
          c.read_all();
        });
        return {};
      });
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome.value().code, "after");
}

// Browsers open a connection ahead of the redirect. Its request, coming just after the
// teacher's "Hủy" has been answered, must not sign the teacher in.
TEST(GoogleOauthLoopback, ARequestAfterTheCancelNeverGivesACode) {
  app::GoogleSignIns sign_ins;
  // Thirteen delays, from 0 to 60 ms in 5 ms steps, sweep the race between the cancel and the late
  // request.
  for (int delay = 0; delay <= 60; delay += 5) {
    std::promise<std::uint16_t> opened;
    auto run = std::async(std::launch::async, [&, ticket = sign_ins.ask()] {
      return sign_ins.run(args(ticket), [&](const std::string& url) -> shell::Result<void> {
        opened.set_value(port_in(url));
        return {};
      });
    });
    std::uint16_t port = opened.get_future().get();
    Client ahead(port);
    // The wait holds the connection before the cancel, like a browser's early connection.
    all_accepted(port);
    // The router answers the cancel as soon as this returns.
    sign_ins.cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // The send result is ignored, since the listener may already have closed.
    ahead.send(request("/callback?state=S&code=late"));
    EXPECT_EQ(failure(run.get()), "người dùng đã huỷ đăng nhập Google") << delay << " ms";
    std::string page = ahead.read_all();
    // A clean close, a reset or the cancelled page are all accepted, but never the signed-in page.
    EXPECT_TRUE(page == "" || page == "<reset>" || page == page_answer(kCancelledMessage))
        << delay << " ms: " << page;
  }
}

TEST(GoogleOauthLoopback, OfSeveralNewSignInsTheLatestWaitsAndTheRedirectReachesIt) {
  app::GoogleSignIns sign_ins;
  std::mutex mutex;
  std::vector<std::string> opened;
  auto opener = [&](const std::string& url) -> shell::Result<void> {
    std::lock_guard lock(mutex);
    opened.push_back(url);
    return {};
  };
  std::vector<std::future<OAuthOutcome>> runs;
  for (int i = 0; i < 4; ++i) {
    // Each ticket is asked for on this thread as its lambda is made, with the asks spaced 150 ms
    // apart.
    runs.push_back(std::async(std::launch::async, [&, ticket = sign_ins.ask()] {
      return sign_ins.run(args(ticket), opener);
    }));
    std::this_thread::sleep_for(150ms);
  }
  for (int i = 0; i < 3; ++i) {
    // Every run but the latest ends as replaced.
    EXPECT_EQ(failure(runs[i].get()), "một lần đăng nhập Google mới đã thay lần này") << i;
  }
  std::uint16_t port = 0;
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(opened.empty());
    // The last URL opened, taken as the fourth run's listener.
    port = port_in(opened.back());
  }
  Client browser(port);
  ASSERT_TRUE(browser.send(request("/callback?state=S&code=last")));
  EXPECT_EQ(browser.read_all(), page_answer(kSignedInMessage));
  auto last = runs[3].get();
  ASSERT_TRUE(last) << last.error().message;
  EXPECT_EQ(last.value().code, "last");
}
