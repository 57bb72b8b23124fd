/*
 * Checks what build_app_context produces: the product identity, the parsed version, the one main
 * window's size and limits, and the page origin. It also checks which texts parse_semver and
 * parse_url accept and which they reject with std::invalid_argument.
 */
#include "lib/app_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(AppContext, HoldsTheIdentityAndTheOneWindow) {
  const app::AppContext ctx = app::build_app_context();
  EXPECT_EQ(ctx.config.product_name, "Tavira AI");
  EXPECT_EQ(ctx.config.version_text, "0.2.1");
  EXPECT_EQ(ctx.config.version.major, 0u);
  EXPECT_EQ(ctx.config.version.minor, 2u);
  EXPECT_EQ(ctx.config.version.patch, 1u);
  EXPECT_EQ(ctx.config.identifier, "vn.norvane.mentaro");
  EXPECT_EQ(ctx.config.package.executable, "mentaro");
  // The package version must be the same text as the configured version.
  EXPECT_EQ(ctx.config.package.version, ctx.config.version_text);
  EXPECT_EQ(ctx.config.dev_url.port, 1420);

  ASSERT_EQ(ctx.shell.config.windows.size(), 1u);
  const auto& w = ctx.shell.config.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tavira AI");
  EXPECT_EQ(w.width, 1366);
  EXPECT_EQ(w.height, 768);
  EXPECT_EQ(w.min_width, 1024);
  EXPECT_EQ(w.min_height, 700);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.zoom_hotkeys);
  EXPECT_EQ(ctx.shell.config.origin(), "mentaro://localhost");
}

TEST(AppContext, VersionParsing) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"0.2.1", true},    {"1.0.0-beta.1+build.5", true},
               {"0.2", false},     {"01.2.3", false},
               {"1.2.3.4", false}, {"v1.2.3", false},
               {"", false},        {"1.2.x", false}};
  for (const auto& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(app::parse_semver(c.text)) << c.text;
    } else {
      EXPECT_THROW(app::parse_semver(c.text), std::invalid_argument) << c.text;
    }
  }
}

TEST(AppContext, UrlParsing) {
  auto u = app::parse_url("http://localhost:1420");
  EXPECT_EQ(u.scheme, "http");
  EXPECT_EQ(u.host, "localhost");
  EXPECT_EQ(u.port, 1420);
  // A URL with no path gets "/".
  EXPECT_EQ(u.path, "/");
  // These are refused for a missing scheme, an empty host, a port above 65535 and a space in the
  // host.
  for (const char* bad : {"localhost:1420", "http://", "http://host:99999", "http://a b/"}) {
    EXPECT_THROW(app::parse_url(bad), std::invalid_argument) << bad;
  }
}
