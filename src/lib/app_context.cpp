/*
 * Parses version and URL text with anchored regular expressions, then fills the start-up context
 * from the generated constants. The context holds the application record, the shell's window and
 * policy settings, three separate data folders, the icons, the access list and the embedded page
 * files with their hashes. A malformed version, development URL or access-list origin throws out
 * of build_app_context, and no partial context is returned.
 */
#include "lib/app_context.h"

#include <charconv>
#include <regex>
#include <stdexcept>

#include "app_config.gen.hpp"
#include "lib/access_list.h"
#include "lib/embedded_assets.h"
#include "lib/embedded_icons.h"
#include "plugins/store.h"

namespace app {

namespace {

// The regex has already limited the part to digits. Leading zeros are refused, so "01" fails while
// "0" passes. from_chars fails on a value above 2^64-1, and the end check requires the whole part
// to be read.
std::uint64_t parse_number(const std::string& part, const std::string& whole) {
  std::uint64_t n = 0;
  if (part.empty() || (part.size() > 1 && part[0] == '0')) {
    throw std::invalid_argument("invalid version: " + whole);
  }
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
  if (ec != std::errc() || end != part.data() + part.size()) {
    throw std::invalid_argument("invalid version: " + whole);
  }
  return n;
}

}  // namespace

SemVer parse_semver(const std::string& text) {
  // Built once on first use. Groups 4 and 5 are the optional pre-release and build texts, and an
  // unmatched group converts to an empty string: "1.2.3-beta+7" gives 1, 2, 3, "beta", "7", while
  // "1.2" or "v1.2.3" throw.
  static const std::regex re(
      R"(^(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?$)");
  std::smatch m;
  if (!std::regex_match(text, m, re)) throw std::invalid_argument("invalid version: " + text);
  return SemVer{parse_number(m[1], text), parse_number(m[2], text), parse_number(m[3], text), m[4],
                m[5]};
}

Url parse_url(const std::string& text) {
  static const std::regex re(R"(^([a-z][a-z0-9+.-]*)://([^/:?#\s]+)(?::(\d{1,5}))?(/[^\s]*)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, re)) throw std::invalid_argument("invalid URL: " + text);
  // A URL with no path gets "/". A port of -1 means none was written.
  Url url{m[1], m[2], m[4].matched ? std::string(m[4]) : "/", -1};
  if (m[3].matched) {
    url.port = std::stoi(m[3]);
    if (url.port > 65535) throw std::invalid_argument("invalid URL: " + text);
  }
  return url;
}

AppContext build_app_context() {
  namespace c = config;
  AppContext ctx;
  AppConfig& cfg = ctx.config;
  cfg.product_name = c::kProductName;
  cfg.version_text = c::kVersion;
  cfg.version = parse_semver(c::kVersion);
  cfg.identifier = c::kIdentifier;
  cfg.dev_url = parse_url(c::kDevUrl);
  cfg.frontend_dist = c::kFrontendDist;
  cfg.bundle_icons = {c::kBundleIcon0, c::kBundleIcon1, c::kBundleIcon2, c::kBundleIcon3,
                      c::kBundleIcon4};
  cfg.updater = {{c::kUpdaterEndpoint}, c::kUpdaterPubkey, c::kUpdaterInstallMode};
  cfg.package = {c::kPackageName, c::kPackageVersion, c::kPackageAuthors, c::kPackageDescription,
                 c::kPackageExecutable};
  cfg.service_origin = c::kServiceOrigin;

  shell::ShellConfig& sc = ctx.shell.config;
  sc.product_name = c::kProductName;
  sc.version = c::kVersion;
  sc.identifier = c::kIdentifier;
  sc.scheme = c::kScheme;
  sc.host = c::kHost;
  sc.windows = {shell::WindowConfig{c::kWindowLabel, c::kWindowUrl, c::kWindowTitle,
                                    c::kWindowWidth, c::kWindowHeight, c::kWindowMinWidth,
                                    c::kWindowMinHeight, c::kWindowCenter, c::kWindowZoomHotkeys}};
  sc.content_security_policy = c::kContentSecurityPolicy;
  // The settings store's folder is the program's; the engine gets folders of its own, so the
  // page's store can never reach the engine's files nor the engine the store's.
  sc.data_dir = app_data_dir(c::kIdentifier).string();
  sc.engine_data_dir = app_data_dir(std::string(c::kIdentifier) + "-webview").string();
  sc.engine_cache_dir = app_cache_dir(std::string(c::kIdentifier) + "-webview").string();
  ctx.shell.icons = embedded_icons();

  // The gate is shared with the shell. from_config throws here when the grant's origin is
  // malformed.
  ctx.shell.gate = std::make_shared<AccessList>(AccessList::from_config());

  ctx.shell.assets.table = shell::AssetTable(embedded_assets());
  ctx.shell.assets.script_hashes = embedded_script_hashes();
  ctx.shell.assets.html_hashes = embedded_html_hashes();
  return ctx;
}

}  // namespace app
