// Commands whose bodies are not part of the program yet: routed and their arguments
// checked, then answered with a plain failure.
#include "lib/commands.h"

namespace app {

namespace {

void not_yet(const char* command, shell::Responder& responder) {
  responder.reject(std::string("lệnh ") + command + " chưa được hỗ trợ trong bản này");
}

}  // namespace

void secret_get(SecretGetArgs, shell::Responder responder) { not_yet("secret_get", responder); }

void secret_set(SecretSetArgs, shell::Responder responder) { not_yet("secret_set", responder); }

void secret_delete(SecretDeleteArgs, shell::Responder responder) {
  not_yet("secret_delete", responder);
}

void google_oauth_loopback(GoogleOauthLoopbackArgs, shell::Responder responder, shell::App*) {
  not_yet("google_oauth_loopback", responder);
}

void save_and_open_docx(SaveAndOpenDocxArgs, shell::Responder responder, shell::App*) {
  not_yet("save_and_open_docx", responder);
}

}  // namespace app
