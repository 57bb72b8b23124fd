#include "lib/router.h"

#include <string_view>

#include "app_config.gen.hpp"
#include "auth/credential_store.h"
#include "auth/google_loopback.h"
#include "export/save_and_open.h"
#include "lib/command_args.h"
#include "lib/commands.h"
#include "lib/thread_pool.h"
#include "plugins/process.h"
#include "shell/dispatcher.h"
#include "updater/install.h"

namespace app {

namespace {

enum class Command {
  SecretGet,
  SecretSet,
  SecretDelete,
  SaveAndOpenDocx,
  GoogleOauthCancel,
  GoogleOauthLoopback,
  UpdaterOpenDownloadPage,
  UpdaterSelfUpdateSupported,
};

// By length first, then the exact bytes: case counts, no prefix, no trimming.
std::optional<Command> match(std::string_view name) {
  switch (name.size()) {
    case 10:
      if (name == "secret_get") return Command::SecretGet;
      if (name == "secret_set") return Command::SecretSet;
      break;
    case 13:
      if (name == "secret_delete") return Command::SecretDelete;
      break;
    case 18:
      if (name == "save_and_open_docx") return Command::SaveAndOpenDocx;
      break;
    case 19:
      if (name == "google_oauth_cancel") return Command::GoogleOauthCancel;
      break;
    case 21:
      if (name == "google_oauth_loopback") return Command::GoogleOauthLoopback;
      break;
    case 26:
      if (name == "updater_open_download_page") return Command::UpdaterOpenDownloadPage;
      break;
    case 29:
      if (name == "updater_self_update_supported") return Command::UpdaterSelfUpdateSupported;
      break;
  }
  return std::nullopt;
}

// Reads the arguments on a worker, then hands the body to the blocking pool: every task
// command waits on something outside the program (credential store, dialog, redirect).
template <typename Read, typename Body>
void start_task(shell::CommandCall& call, Read read, Body body) {
  // The pools take copyable tasks; the one-shot responder travels behind a shared pointer.
  auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
  worker_pool().submit(
      [name = call.name, args = std::move(call.args), responder, app = call.app, read, body] {
        try {
          auto parsed =
              std::make_shared<decltype(read(ArgReader(name, args)))>(read(ArgReader(name, args)));
          blocking_pool().submit([parsed, responder, app, body] {
            body(std::move(*parsed), std::move(*responder), app);
          });
        } catch (const ArgError& e) {
          responder->reject(e.what());
        }
      });
}

// The credential store's commands go to its own queue straight from the dispatch, so that
// they run one at a time in the order the page sent them.
template <typename Read, typename Body>
void start_store_task(shell::CommandCall& call, Read read, Body body) {
  auto responder = std::make_shared<shell::Responder>(std::move(call.responder));
  credential_store_queue().submit(
      [name = call.name, args = std::move(call.args), responder, read, body] {
        try {
          auto parsed = read(ArgReader(name, args));
          body(std::move(parsed), std::move(*responder));
        } catch (const ArgError& e) {
          responder->reject(e.what());
        }
      });
}

}  // namespace

bool trusted_sender(const shell::CommandCall& call) {
  static const std::string own_origin = std::string(config::kScheme) + "://" + config::kHost;
  return call.window_label == config::kWindowLabel && call.origin == own_origin;
}

bool dispatch_command(shell::CommandCall& call) {
  std::optional<Command> command = match(call.name);
  if (!command) return false;
  // secret_get hands out the refresh token: only the application's own page may ask.
  if (!trusted_sender(call)) {
    call.responder.reject(shell::not_allowed_text(call.name));
    return true;
  }

  switch (*command) {
    case Command::GoogleOauthCancel:
      google_sign_ins().cancel();
      call.responder.resolve(nullptr);
      break;
    case Command::UpdaterSelfUpdateSupported:
      // Only where the install step could replace the program file; a system-wide install
      // gets the download page instead of an update that is bound to fail.
      call.responder.resolve(updater::can_replace_program(program_file()));
      break;
    case Command::UpdaterOpenDownloadPage:
      if (auto r = updater_open_download_page(call.app); r) {
        call.responder.resolve(nullptr);
      } else {
        call.responder.reject(r.error().message);
      }
      break;
    case Command::SecretGet:
      start_store_task(
          call, [](const ArgReader& a) { return SecretGetArgs{a.string("key")}; },
          [](SecretGetArgs a, shell::Responder r) { secret_get(std::move(a), std::move(r)); });
      break;
    case Command::SecretSet:
      start_store_task(
          call,
          [](const ArgReader& a) {
            return SecretSetArgs{a.string("key"), a.string("value")};
          },
          [](SecretSetArgs a, shell::Responder r) { secret_set(std::move(a), std::move(r)); });
      break;
    case Command::SecretDelete:
      start_store_task(
          call, [](const ArgReader& a) { return SecretDeleteArgs{a.string("key")}; },
          [](SecretDeleteArgs a, shell::Responder r) {
            secret_delete(std::move(a), std::move(r));
          });
      break;
    case Command::GoogleOauthLoopback:
      // Numbered here, in the page's order, before a worker takes it: a cancel sent after it
      // ends it however late the worker starts.
      start_task(
          call,
          [ticket = google_sign_ins().ask()](const ArgReader& a) {
            return GoogleOauthLoopbackArgs{a.string("authUrl"), a.string("expectedState"),
                                           a.u64("timeoutSecs"), ticket};
          },
          [](GoogleOauthLoopbackArgs a, shell::Responder r, shell::App* app) {
            google_oauth_loopback(std::move(a), std::move(r), app);
          });
      break;
    case Command::SaveAndOpenDocx:
      start_task(
          call,
          [](const ArgReader& a) {
            // One byte past the cap is read, so a larger document is refused in the
            // command's own words; more is not read at all.
            return SaveAndOpenDocxArgs{a.string("suggestedName"), a.optional_string("defaultDir"),
                                       a.bytes("bytes", kMaxDocxBytes + 1)};
          },
          [](SaveAndOpenDocxArgs a, shell::Responder r, shell::App* app) {
            save_and_open_docx(std::move(a), std::move(r), app);
          });
      break;
  }
  return true;
}

}  // namespace app
