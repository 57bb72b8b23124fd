/*
 * Numbers the page's Google sign-ins and lets only one wait for the browser's redirect at a time.
 * ask hands out tickets under the mutex. run takes a turn through take_turn, which stops the
 * waiting sign-in and waits for it to go, then opens a loopback listener, opens the authorization
 * page with its redirect URI and waits for the callback. A guard calls end_turn on every return.
 * cancel marks every ticket so far as cancelled and stops the waiting one.
 */
#include "auth/google_loopback.h"

#include <chrono>
#include <exception>

#include "auth/loopback_listener.h"
#include "lib/uri_opener.h"

namespace app {

using namespace std::chrono_literals;

std::uint64_t GoogleSignIns::ask() {
  std::lock_guard lock(mutex_);
  return ++asked_;
}

void GoogleSignIns::cancel() {
  std::lock_guard lock(mutex_);
  // A ticket asked for later is larger and stays untouched; one still on its way to take_turn
  // finds itself at or below this mark.
  cancelled_through_ = asked_;
  if (waiting_) waiting_->request();
}

bool GoogleSignIns::replaced(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  return asked_ != ticket;
}

// Ends the waiting sign-in, if any, and waits for it to go; gives way to a newer one.
GoogleSignIns::Turn GoogleSignIns::take_turn(std::uint64_t ticket, loopback::WaitStop& stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Cancel is checked before replacement, so a sign-in that is both cancelled and replaced ends
    // as cancelled.
    if (cancelled_through_ >= ticket) return Turn::Cancelled;
    if (asked_ != ticket) return Turn::Replaced;
    if (!waiting_) break;
    waiting_->request();
    // The wait is bounded, so the loop checks again and repeats the stop request even if a notify
    // is missed.
    turn_ended_.wait_for(lock, 50ms);
  }
  waiting_ = &stop;
  return Turn::Taken;
}

void GoogleSignIns::end_turn() {
  {
    std::lock_guard lock(mutex_);
    waiting_ = nullptr;
  }
  turn_ended_.notify_all();
}

loopback::OAuthOutcome GoogleSignIns::run(const GoogleOauthLoopbackArgs& args,
                                          const UriOpener& open) {
  if (!loopback::auth_url_allowed(args.auth_url)) {
    return shell::Error{std::string(loopback::kInvalidAuthUrl)};
  }
  // This sign-in's own: requested by a cancel or a newer sign-in.
  auto stop = loopback::WaitStop::create();
  if (!stop) return stop.error();
  switch (take_turn(args.ticket, *stop.value())) {
    case Turn::Replaced:
      return shell::Error{std::string(kSignInReplaced)};
    case Turn::Cancelled:
      return shell::Error{std::string(loopback::kCancelled)};
    case Turn::Taken:
      break;
  }
  // Declared after stop, so it is destroyed first: waiting_ is cleared before the WaitStop it
  // points to is freed.
  struct TurnHolder {
    GoogleSignIns& owner;
    ~TurnHolder() { owner.end_turn(); }
  } holder{*this};

  auto listener = loopback::Listener::open();
  if (!listener) return listener.error();
  auto port = listener.value().port();
  if (!port) return port.error();
  std::string redirect_uri = loopback::redirect_uri_for(port.value());
  if (auto opened = open(loopback::browser_url(args.auth_url, redirect_uri)); !opened) {
    return opened.error();
  }
  loopback::WaitLimits limits{
      std::chrono::seconds(loopback::clamp_timeout_secs(args.timeout_secs))};
  auto outcome = loopback::wait_for_oauth_callback(listener.take(), limits, redirect_uri,
                                                   args.expected_state, *stop.value());
  // A stop comes from cancel or from a newer sign-in's take_turn. When asked_ has moved past this
  // ticket, the answer names the replacement instead of the cancel.
  if (!outcome && outcome.error().message == loopback::kCancelled && replaced(args.ticket)) {
    return shell::Error{std::string(kSignInReplaced)};
  }
  return outcome;
}

GoogleSignIns& google_sign_ins() {
  static GoogleSignIns sign_ins;
  return sign_ins;
}

void google_oauth_loopback(GoogleOauthLoopbackArgs args, shell::Responder responder, shell::App*) {
  // An exception from any step becomes a rejection with its text, so the responder always answers.
  try {
    auto outcome = google_sign_ins().run(args, open_uri);
    if (!outcome) return responder.reject(outcome.error().message);
    const auto& r = outcome.value();
    responder.resolve_ordered(
        shell::OrderedJson{{"code", r.code}, {"state", r.state}, {"redirectUri", r.redirect_uri}});
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

}  // namespace app
