// secret_get, secret_set and secret_delete: the refresh token in the desktop's credential
// store, under the one allowed key.
#include <exception>

#include "auth/credential_store.h"
#include "lib/commands.h"
#include "lib/thread_pool.h"
#include "lib/utf8.h"

namespace app {

shell::Result<CredentialEntry> credential_entry(std::string_view key) {
  if (key != ALLOWED_SECRET_KEY) return shell::Error{std::string(kKeyNotAllowed)};
  return CredentialEntry{std::string(CREDENTIAL_SERVICE), std::string(key)};
}

// Never destroyed, like the other pools: the process ends with _Exit.
ThreadPool& credential_store_queue() {
  static auto* queue = new ThreadPool(1, "mentaro-keyring");
  return *queue;
}

namespace {

// Runs one store operation with its answer; a throw is the task's failure, answered too.
template <typename Operation>
void answer_with(shell::Responder& responder, Operation operation) {
  try {
    operation();
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

}  // namespace

void secret_get(SecretGetArgs args, shell::Responder responder) {
  answer_with(responder, [&] {
    auto entry = credential_entry(args.key);
    if (!entry) return responder.reject(entry.error().message);
    auto secret = read_secret(entry.value());
    if (!secret) return responder.reject(secret.error().message);
    if (!secret.value()) return responder.resolve(nullptr);
    responder.resolve(std::move(*secret.value()));
  });
}

void secret_set(SecretSetArgs args, shell::Responder responder) {
  answer_with(responder, [&] {
    auto entry = credential_entry(args.key);
    if (!entry) return responder.reject(entry.error().message);
    // Refused before the store is touched, so the earlier secret stays.
    if (utf16_length(args.value) > kMaxSecretUtf16Units) {
      return responder.reject(std::string(kSecretTooLong));
    }
    auto written = write_secret(entry.value(), args.value);
    if (!written) return responder.reject(written.error().message);
    responder.resolve(nullptr);
  });
}

void secret_delete(SecretDeleteArgs args, shell::Responder responder) {
  answer_with(responder, [&] {
    auto entry = credential_entry(args.key);
    if (!entry) return responder.reject(entry.error().message);
    auto deleted = delete_secret(entry.value());
    if (!deleted) return responder.reject(deleted.error().message);
    responder.resolve(nullptr);
  });
}

}  // namespace app
