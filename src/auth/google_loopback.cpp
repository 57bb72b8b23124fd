#include "auth/google_loopback.h"

#include <chrono>
#include <exception>

#include "auth/loopback_listener.h"
#include "lib/uri_opener.h"

namespace app {

namespace {

std::atomic<bool> sign_in_waiting{false};

struct WaitingSlot {
  ~WaitingSlot() { sign_in_waiting.store(false); }
};

}  // namespace

loopback::OAuthOutcome run_google_oauth_loopback(const GoogleOauthLoopbackArgs& args,
                                                 const UriOpener& open,
                                                 std::atomic<bool>& cancelled) {
  if (!loopback::auth_url_allowed(args.auth_url)) {
    return shell::Error{std::string(loopback::kInvalidAuthUrl)};
  }
  if (sign_in_waiting.exchange(true)) return shell::Error{std::string(kSignInAlreadyWaiting)};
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
  return loopback::wait_for_oauth_callback(listener.take(), limits, redirect_uri,
                                           args.expected_state, cancelled);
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
