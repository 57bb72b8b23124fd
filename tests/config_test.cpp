// The configuration record beyond identity and window: policy, updater and package.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "lib/app_context.h"

namespace {

// Copies exactly `length` bytes, so NULs and newlines in the decoded text survive, then frees the
// GLib buffer.
std::string base64_decode(const std::string& text) {
  gsize length = 0;
  guchar* data = g_base64_decode(text.c_str(), &length);
  std::string out(reinterpret_cast<char*>(data), length);
  g_free(data);
  return out;
}

}  // namespace

// The policy compares as one exact string, so reordering its directives or sources fails even if
// its meaning is the same.
TEST(Config, PolicyInItsOrder) {
  const app::AppContext ctx = app::build_app_context();
  EXPECT_EQ(ctx.shell.config.content_security_policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost "
            "http://127.0.0.1:8000 https://api.norvane.vn");
}

// The icon count pins the bundle to exactly five entries.
TEST(Config, UpdaterAndPackage) {
  const app::AppConfig cfg = app::build_app_context().config;
  EXPECT_EQ(cfg.updater.endpoints,
            std::vector<std::string>{"https://api.norvane.vn/updates/latest.json"});
  EXPECT_EQ(cfg.updater.windows_install_mode, "passive");
  EXPECT_EQ(cfg.package.name, "Tavira AI");
  EXPECT_EQ(cfg.package.authors, "Norvane");
  EXPECT_EQ(cfg.package.description, "Mentaro — soạn giáo án và đề kiểm tra");
  EXPECT_EQ(cfg.frontend_dist, "../dist");
  EXPECT_EQ(cfg.bundle_icons.size(), 5u);
}

// The decoded key text must be a comment line, then a base64 key line that ends in a newline.
TEST(Config, UpdaterKeyIsAMinisignPublicKey) {
  const std::string& pubkey = app::build_app_context().config.updater.pubkey;
  ASSERT_EQ(pubkey.size(), 152u);
  const std::string text = base64_decode(pubkey);
  const auto newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const std::string comment = text.substr(0, newline);
  const std::string key_line = text.substr(newline + 1);
  const std::string prefix = "untrusted comment: minisign public key ";
  ASSERT_TRUE(comment.starts_with(prefix)) << comment;
  ASSERT_TRUE(key_line.ends_with("\n"));

  // "Ed", the key id (little-endian, printed in hex in the comment), 32 bytes of Ed25519 key.
  const std::string key = base64_decode(key_line.substr(0, key_line.size() - 1));
  // 42 bytes: 2 for "Ed", 8 for the key id and 32 for the Ed25519 key.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  std::string id_hex;
  // Key id bytes 2 to 9 are read from last to first, so the little-endian id prints as the hex in
  // the comment; bytes 01 to 08 would give "0807060504030201".
  for (int i = 9; i >= 2; --i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(key[i]));
    id_hex += byte;
  }
  EXPECT_EQ(comment.substr(prefix.size()), id_hex);
}
