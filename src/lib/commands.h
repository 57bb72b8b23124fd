#pragma once
// The program's own native commands: their arguments, as read by the router, and their
// bodies. A body runs on the blocking pool (the credential store's on its own queue) and
// answers through its responder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace app {

struct SecretGetArgs {
  std::string key;
};
struct SecretSetArgs {
  std::string key;
  std::string value;
};
struct SecretDeleteArgs {
  std::string key;
};
struct GoogleOauthLoopbackArgs {
  std::string auth_url;
  std::string expected_state;
  std::uint64_t timeout_secs = 0;
  // Its number among the page's sign-ins, given as the command arrives.
  std::uint64_t ticket = 0;
};
struct SaveAndOpenDocxArgs {
  std::string suggested_name;
  std::optional<std::string> default_dir;
  std::vector<std::uint8_t> bytes;
};

void secret_get(SecretGetArgs args, shell::Responder responder);
void secret_set(SecretSetArgs args, shell::Responder responder);
void secret_delete(SecretDeleteArgs args, shell::Responder responder);
void google_oauth_loopback(GoogleOauthLoopbackArgs args, shell::Responder responder,
                           shell::App* app);
void save_and_open_docx(SaveAndOpenDocxArgs args, shell::Responder responder, shell::App* app);

// The service's download page, opened in the default browser. Main thread.
shell::Result<void> updater_open_download_page(shell::App* app);

}  // namespace app
