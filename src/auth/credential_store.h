#pragma once
// The one credential-store entry the program keeps: the session's refresh token. The entry
// is named by (service, account); the backend (libsecret here) lives in its own file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace app {

class ThreadPool;

inline constexpr std::string_view ALLOWED_SECRET_KEY = "refresh_token";
// Fixed here, not read from the configuration: an entry must outlive a renamed bundle.
inline constexpr std::string_view CREDENTIAL_SERVICE = "vn.norvane.mentaro";
inline constexpr std::string_view kKeyNotAllowed = "khoá không được phép";

// The Windows store's limit (2,560 bytes of UTF-16), kept on every platform so that a token
// that one installation stores, every other one can.
inline constexpr std::size_t kMaxSecretUtf16Units = 1280;
inline constexpr std::string_view kSecretTooLong =
    "secret is longer than the credential store's limit of 1280 UTF-16 code units";

struct CredentialEntry {
  std::string service;
  std::string account;
};

// The entry for `key`, or "khoá không được phép" unless it is exactly ALLOWED_SECRET_KEY.
shell::Result<CredentialEntry> credential_entry(std::string_view key);

// The store itself. Each call blocks on the desktop's secret service: any thread but the
// main one. Failures carry the store's own text.
// The secret, or nothing when the store has no such entry.
shell::Result<std::optional<std::string>> read_secret(const CredentialEntry& entry);
// Creates the entry or replaces its secret.
shell::Result<void> write_secret(const CredentialEntry& entry, std::string_view secret);
// Also succeeds when there was no such entry.
shell::Result<void> delete_secret(const CredentialEntry& entry);

// Where the store's commands run: one at a time, in the order they were queued. Called side
// by side, the secret service fails some calls and can keep an earlier write than the last.
// Queue from the thread that receives the calls, so that the order is theirs. Any thread.
ThreadPool& credential_store_queue();

}  // namespace app
