/*
 * Checks the page files built into the program as serve_asset returns them. Unknown paths fall
 * back to the entry document, and content types follow the file extension. Every script's SHA-256
 * hash must be in the table's list, and only the entry document carries a policy header, one that
 * holds those hashes. Table keys must follow the hashed-name pattern, and an unreadable entry
 * yields no answer. One context is built once and shared by every test.
 */
#include "shell/assets.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "app_config.gen.hpp"
#include "lib/app_context.h"

namespace {

// The context is built on first use and kept for the whole run, so the tests read the same tables
// without building them again.
const app::AppContext& context() {
  static const app::AppContext ctx = app::build_app_context();
  return ctx;
}

std::string text_of(const shell::ServedAsset& a) { return {a.body.begin(), a.body.end()}; }

// Makes a policy hash source from the SHA-256 of the body. The 32 digest bytes encode to 44 base64
// characters, and the "sha256-" prefix plus two quotes make 53, the length the test below checks.
std::string sha256_hash_source(const std::vector<std::uint8_t>& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, bytes.data(), bytes.size());
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

TEST(EmbeddedAssets, EntryDocumentAnswersItsPathAndEveryUnknownPath) {
  const auto& assets = context().shell.assets;
  // All of these paths, the ".." one included, must come back as /index.html rather than as a
  // failure.
  for (const char* path : {"/index.html", "/", "/index", "/no/such/file.js", "/giao-an/123",
                           "/assets/../index.html"}) {
    auto served = shell::serve_asset(assets, path, app::config::kContentSecurityPolicy);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->path, "/index.html") << path;
    EXPECT_EQ(served->content_type, "text/html") << path;
    EXPECT_NE(text_of(*served).find("<div id=\"root\"></div>"), std::string::npos);
  }
}

TEST(EmbeddedAssets, EntryDocumentHasTheRequiredShape) {
  auto served = shell::serve_asset(context().shell.assets, "/index.html", "");
  ASSERT_TRUE(served);
  const std::string html = text_of(*served);
  const char* expected[] = {"<!doctype html>",
                            "<html lang=\"vi\">",
                            "<meta charset=\"UTF-8\" />",
                            "content=\"width=device-width, initial-scale=1.0\"",
                            "<title>Tavira AI</title>",
                            "<script type=\"module\" crossorigin src=\"/assets/index-",
                            "<link rel=\"stylesheet\" crossorigin href=\"/assets/",
                            "<div id=\"announcer\" aria-live=\"polite\" class=\"sr-only\"></div>"};
  for (const char* part : expected) EXPECT_NE(html.find(part), std::string::npos) << part;
  // The check looks only for a bare <script> tag; the module tag has attributes, so it does not
  // match.
  EXPECT_EQ(html.find("<script>"), std::string::npos) << "no inline script";
}

TEST(EmbeddedAssets, EveryServedScriptHasItsHashInTheTable) {
  const auto& assets = context().shell.assets;
  std::set<std::string> hashes(assets.script_hashes.begin(), assets.script_hashes.end());
  std::size_t scripts = 0;
  for (const auto& entry : assets.table.entries()) {
    if (!entry.path.ends_with(".js")) continue;
    ++scripts;
    auto served = shell::serve_asset(assets, entry.path, "");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->path, entry.path);
    std::string h = sha256_hash_source(served->body);
    EXPECT_EQ(h.size(), 53u);
    EXPECT_TRUE(hashes.contains(h)) << entry.path;
  }
  EXPECT_GT(scripts, 0u);
  // Each hash is present and the counts are equal, so the list holds no extra hashes unless two
  // scripts have identical bodies.
  EXPECT_EQ(scripts, assets.script_hashes.size());
}

TEST(EmbeddedAssets, HtmlCarriesThePolicyAndScriptSourcesOnly) {
  const auto& assets = context().shell.assets;
  const std::string policy = context().shell.config.content_security_policy;
  EXPECT_EQ(policy,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
            "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost "
            "http://127.0.0.1:8000 https://api.norvane.vn");
  // The entry document's header is the configured policy followed by a script-src of 'self' and
  // each table hash, in table order.
  std::string expected = policy + "; script-src 'self'";
  for (const auto& h : assets.script_hashes) expected += " " + h;
  auto html = shell::serve_asset(assets, "/index.html", policy);
  ASSERT_TRUE(html && html->content_security_policy);
  EXPECT_EQ(*html->content_security_policy, expected);

  for (const auto& entry : assets.table.entries()) {
    if (entry.path == "/index.html") continue;
    auto served = shell::serve_asset(assets, entry.path, policy);
    ASSERT_TRUE(served);
    // No file other than the entry document carries a policy header.
    EXPECT_FALSE(served->content_security_policy) << entry.path;
  }
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/index.html", "text/html"},
               {"/assets/a-12345678.js", "text/javascript"},
               {"/assets/a-12345678.css", "text/css"},
               {"/assets/a-12345678.woff2", "font/woff2"},
               {"/assets/a-12345678.woff", "font/woff"},
               {"/assets/a-12345678.ttf", "font/ttf"},
               {"/assets/a-12345678.bin", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(shell::content_type_for(c.path), c.type) << c.path;

  for (const auto& entry : context().shell.assets.table.entries()) {
    auto served = shell::serve_asset(context().shell.assets, entry.path, "");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->content_type, shell::content_type_for(entry.path));
    // Every embedded file has a known extension, because an unknown one falls back to
    // application/octet-stream.
    EXPECT_NE(served->content_type, "application/octet-stream") << entry.path;
  }
}

TEST(EmbeddedAssets, TableKeysAreEntryDocumentOrHashedAssetNames) {
  std::size_t fonts = 0;
  for (const auto& entry : context().shell.assets.table.entries()) {
    std::string p(entry.path);
    if (p == "/index.html") continue;
    ASSERT_TRUE(p.starts_with("/assets/")) << p;
    // "<base>-<8-character hash>.<ext>"; the hash itself may hold "-" and "_".
    auto dot = p.rfind('.');
    ASSERT_GT(dot, std::string("/assets/").size() + 9) << p;
    EXPECT_EQ(p[dot - 9], '-') << p;
    for (std::size_t i = dot - 8; i < dot; ++i) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(p[i])) || p[i] == '-' || p[i] == '_')
          << p;
    }
    if (p.ends_with(".woff2") || p.ends_with(".woff") || p.ends_with(".ttf")) ++fonts;
  }
  EXPECT_GE(fonts, 28u);  // interface and monospace fonts, Latin + Vietnamese, WOFF2 + WOFF
}

TEST(EmbeddedAssets, CorruptEntryIsRefusedNotServed) {
  static const std::uint8_t junk[] = {0xff, 0xfe, 0x00, 0x13};
  // This entry's body is junk bytes, and serve_asset must return nothing rather than pass them on.
  static const shell::EmbeddedAsset entries[] = {{"/index.html", {junk, sizeof junk}, 100}};
  shell::PageAssets assets;
  assets.table = shell::AssetTable(entries);
  EXPECT_FALSE(shell::serve_asset(assets, "/index.html", ""));
}

}  // namespace
