// Google sign-in through the system browser and a loopback listener: not part of the
// program yet.
#include "lib/commands.h"

namespace app {

void google_oauth_loopback(GoogleOauthLoopbackArgs, shell::Responder responder, shell::App*) {
  responder.reject("lệnh google_oauth_loopback chưa được hỗ trợ trong bản này");
}

}  // namespace app
