#pragma once
// The browser leg of a Google sign-in: a loopback listener, the authorization page in the
// default browser, and the wait for its redirect. No GTK types; the opener is passed in.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "auth/loopback_http.h"
#include "lib/commands.h"
#include "shell/result.h"

namespace app::loopback {
class WaitStop;
}  // namespace app::loopback

namespace app {

// Opens a URI with the desktop's default handler; failure: the opener's text. Any thread.
using UriOpener = std::function<shell::Result<void>(const std::string& uri)>;

// How a waiting sign-in ends when a newer one takes its place.
inline constexpr std::string_view kSignInReplaced = "một lần đăng nhập Google mới đã thay lần này";

// The sign-ins the page asked for, numbered in the order it asked, and its cancels. One waits
// at a time: a newer one (a reloaded page, a new sign-in screen) ends the waiting one and
// starts as soon as it has gone. A cancel ends every sign-in asked for before it, whether it
// waits already or is still on its way to a worker (on a busy machine the page's "Hủy" can
// come first), and none of them gives a code read after it. All members: any thread.
class GoogleSignIns {
 public:
  // Numbers a sign-in: call it where the page's commands arrive in the page's order.
  std::uint64_t ask();
  // Ends every sign-in asked for so far, at once; one asked for later is not touched.
  void cancel();
  // The whole command without its answer, for the sign-in numbered `args.ticket`. Blocking
  // (up to the clamped timeout).
  loopback::OAuthOutcome run(const GoogleOauthLoopbackArgs& args, const UriOpener& open);

 private:
  enum class Turn { Taken, Replaced, Cancelled };
  Turn take_turn(std::uint64_t ticket, loopback::WaitStop& stop);
  void end_turn();
  bool replaced(std::uint64_t ticket);

  std::mutex mutex_;
  std::condition_variable turn_ended_;
  std::uint64_t asked_ = 0;
  // Every sign-in numbered up to this one was cancelled.
  std::uint64_t cancelled_through_ = 0;
  // The stop of the sign-in whose turn it is; null while none has it.
  loopback::WaitStop* waiting_ = nullptr;
};

// The program's sign-ins, which the page's commands go to.
GoogleSignIns& google_sign_ins();

}  // namespace app
