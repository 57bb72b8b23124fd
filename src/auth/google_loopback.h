#pragma once
// The browser leg of a Google sign-in: a loopback listener, the authorization page in the
// default browser, and the wait for its redirect. No GTK types; the opener is passed in.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "auth/loopback_http.h"
#include "lib/commands.h"
#include "shell/result.h"

namespace app {

// Opens a URI with the desktop's default handler; failure: the opener's text. Any thread.
using UriOpener = std::function<shell::Result<void>(const std::string& uri)>;

// How a waiting sign-in ends when a newer one takes its place.
inline constexpr std::string_view kSignInReplaced = "một lần đăng nhập Google mới đã thay lần này";

// The whole command without its answer. Blocking (up to the clamped timeout); any thread.
// One sign-in waits at a time, since one cancel flag cannot tell two waits apart: a newer
// one (a reloaded page, a new sign-in screen) ends the waiting one through `cancelled` and
// starts as soon as it has gone, within a turn of its wait.
loopback::OAuthOutcome run_google_oauth_loopback(const GoogleOauthLoopbackArgs& args,
                                                 const UriOpener& open,
                                                 std::atomic<bool>& cancelled);

}  // namespace app
