// The credential store on Linux: the freedesktop Secret Service through libsecret (GNOME
// Keyring, KWallet). One item, found by its service and account attributes.
#include <libsecret/secret.h>

#include "auth/credential_store.h"
#include "lib/utf8.h"

namespace app {

namespace {

// Items are matched by service and account alone, so an entry written by another tool
// with the same two attributes is the same entry.
const SecretSchema* schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "vn.norvane.mentaro.Credential";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The one place a GError becomes the store's failure text.
shell::Error store_error(GError* error) {
  shell::Error failure{error && error->message && *error->message
                           ? error->message
                           : "the credential store failed without saying why"};
  if (error) g_error_free(error);
  return failure;
}

}  // namespace

shell::Result<std::optional<std::string>> read_secret(const CredentialEntry& entry) {
  GError* error = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service",
                                                          entry.service.c_str(), "account",
                                                          entry.account.c_str(), nullptr);
  if (error) return store_error(error);
  if (!value) return std::optional<std::string>();
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes, length);
  secret_value_unref(value);
  if (!valid_utf8(secret)) {
    return shell::Error{"the secret in the credential store is not UTF-8 text"};
  }
  return std::optional<std::string>(std::move(secret));
}

shell::Result<void> write_secret(const CredentialEntry& entry, std::string_view secret) {
  // The binary form keeps the secret byte for byte, an embedded NUL included.
  SecretValue* value =
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  std::string label = "Tavira AI: " + entry.account;
  GError* error = nullptr;
  gboolean stored = secret_password_store_binary_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "service",
      entry.service.c_str(), "account", entry.account.c_str(), nullptr);
  secret_value_unref(value);
  if (!stored || error) return store_error(error);
  return {};
}

shell::Result<void> delete_secret(const CredentialEntry& entry) {
  GError* error = nullptr;
  // FALSE without an error: there was nothing to delete, which is no failure.
  secret_password_clear_sync(schema(), nullptr, &error, "service", entry.service.c_str(), "account",
                             entry.account.c_str(), nullptr);
  if (error) return store_error(error);
  return {};
}

}  // namespace app
