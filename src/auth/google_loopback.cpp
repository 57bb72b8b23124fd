#include "auth/google_loopback.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>

#include "auth/loopback_listener.h"
#include "lib/uri_opener.h"

namespace app {

namespace {

using namespace std::chrono_literals;

std::mutex slot_mutex;
std::condition_variable slot_freed;
bool slot_taken = false;
// The latest sign-in to ask for the slot; an older one gives way to it.
std::uint64_t newest = 0;

// Holds the slot until the sign-in's wait has ended.
class WaitingSlot {
 public:
  WaitingSlot(const WaitingSlot&) = delete;
  WaitingSlot& operator=(const WaitingSlot&) = delete;
  WaitingSlot() = default;
  ~WaitingSlot() {
    {
      std::lock_guard lock(slot_mutex);
      slot_taken = false;
    }
    slot_freed.notify_all();
  }
};

std::uint64_t ask_for_slot() {
  std::lock_guard lock(slot_mutex);
  return ++newest;
}

bool replaced(std::uint64_t ticket) {
  std::lock_guard lock(slot_mutex);
  return newest != ticket;
}

// False when a newer sign-in asked meanwhile. The cancel is sent again on every round: the
// waiting sign-in clears the flag once before its wait starts.
bool take_slot(std::uint64_t ticket, std::atomic<bool>& cancelled) {
  std::unique_lock lock(slot_mutex);
  while (slot_taken && newest == ticket) {
    cancelled.exchange(true);
    slot_freed.wait_for(lock, 50ms);
  }
  if (newest != ticket) return false;
  slot_taken = true;
  return true;
}

}  // namespace

loopback::OAuthOutcome run_google_oauth_loopback(const GoogleOauthLoopbackArgs& args,
                                                 const UriOpener& open,
                                                 std::atomic<bool>& cancelled) {
  if (!loopback::auth_url_allowed(args.auth_url)) {
    return shell::Error{std::string(loopback::kInvalidAuthUrl)};
  }
  std::uint64_t ticket = ask_for_slot();
  if (!take_slot(ticket, cancelled)) return shell::Error{std::string(kSignInReplaced)};
  WaitingSlot slot;

  auto listener = loopback::Listener::open();
  if (!listener) return listener.error();
  auto port = listener.value().port();
  if (!port) return port.error();
  std::string redirect_uri = loopback::redirect_uri_for(port.value());

  // A cancel sent while no sign-in was waiting belongs to no one.
  cancelled.exchange(false);
  if (auto opened = open(loopback::browser_url(args.auth_url, redirect_uri)); !opened) {
    return opened.error();
  }
  loopback::WaitLimits limits{
      std::chrono::seconds(loopback::clamp_timeout_secs(args.timeout_secs))};
  auto outcome = loopback::wait_for_oauth_callback(listener.take(), limits, redirect_uri,
                                                   args.expected_state, cancelled);
  if (!outcome && outcome.error().message == loopback::kCancelled && replaced(ticket)) {
    return shell::Error{std::string(kSignInReplaced)};
  }
  return outcome;
}

void google_oauth_loopback(GoogleOauthLoopbackArgs args, shell::Responder responder, shell::App*) {
  try {
    auto outcome = run_google_oauth_loopback(args, open_uri, OAUTH_CANCELLED);
    if (!outcome) return responder.reject(outcome.error().message);
    const auto& r = outcome.value();
    responder.resolve_ordered(
        shell::OrderedJson{{"code", r.code}, {"state", r.state}, {"redirectUri", r.redirect_uri}});
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

}  // namespace app
