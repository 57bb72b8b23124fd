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

// Refused while another sign-in waits: one cancel flag could not tell two waits apart.
inline constexpr std::string_view kSignInAlreadyWaiting = "đang chờ một lần đăng nhập Google khác";

// The whole command without its answer. Blocking (up to the clamped timeout); any thread.
loopback::OAuthOutcome run_google_oauth_loopback(const GoogleOauthLoopbackArgs& args,
                                                 const UriOpener& open,
                                                 std::atomic<bool>& cancelled);

}  // namespace app
