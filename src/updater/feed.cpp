/*
 * Turns the text of the update feed into a FeedUpdate. It bounds the nesting depth, parses the
 * JSON without exceptions, strips an optional leading v from the version, and returns no update
 * unless that version is newer than the running one. Only after that are the platform entry, its
 * https address, its file name and a non-blank signature required. A feed that lacks this platform
 * is therefore an error only when it offers a newer version.
 */
#include "updater/feed.h"

#include <stdexcept>

#include "shell/json_limits.h"
#include "updater/fetch.h"
#include "updater/version.h"

namespace app::updater {

using shell::Json;

std::string_view platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

namespace {

// Structural faults share this prefix and carry no failure-kind code, unlike the refusals built
// with failure().
shell::Error malformed(const std::string& why) {
  return shell::Error{"tệp thông tin cập nhật không hợp lệ: " + why};
}

// A missing key and a value that is not a string both give nullopt, so a numeric "notes" is
// dropped rather than failing the feed.
std::optional<std::string> optional_text(const Json& feed, const char* key) {
  auto it = feed.find(key);
  if (it == feed.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The name of the file an address leads to: its path's last segment.
std::string file_name_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  auto scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  auto slash = url.rfind('/');
  if (slash == std::string_view::npos) return "";
  return std::string(url.substr(slash + 1));
}

}  // namespace

shell::Result<std::optional<FeedUpdate>> read_feed(std::string_view feed_text,
                                                   std::string_view platform,
                                                   const SemVer& current) {
  // Refused before it is read: a deeply nested value is copied and freed by recursion.
  if (!shell::json_text_within_depth(feed_text)) {
    return malformed("lồng sâu quá " + std::to_string(shell::kMaxJsonDepth) + " mức");
  }
  // Passing false makes a parse error yield a discarded value instead of throwing, and the
  // is_object check below then refuses it.
  Json feed = Json::parse(feed_text, nullptr, false);
  if (!feed.is_object()) return malformed("không phải đối tượng JSON");
  auto version = feed.find("version");
  if (version == feed.end() || !version->is_string()) return malformed("thiếu version");
  std::string text = version->get<std::string>();
  // A leading "v" (v1.2.3) is common in release feeds.
  std::string bare = !text.empty() && (text[0] == 'v' || text[0] == 'V') ? text.substr(1) : text;
  SemVer offered;
  try {
    offered = parse_semver(bare);
  } catch (const std::invalid_argument&) {
    return malformed("version \"" + text + "\" không phải phiên bản ngữ nghĩa");
  }
  if (!is_newer(offered, current)) return std::optional<FeedUpdate>();

  auto platforms = feed.find("platforms");
  if (platforms == feed.end() || !platforms->is_object()) return malformed("thiếu platforms");
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end() || !entry->is_object()) {
    return malformed("không có bản cho nền tảng " + std::string(platform));
  }
  auto url = entry->find("url");
  if (url == entry->end() || !url->is_string()) return malformed("thiếu url");
  // The scheme and host are checked by the same parser that perform applies before fetching. A
  // feed therefore cannot offer an address that the download would later refuse.
  if (auto r = require_https(url->get<std::string>()); !r) return r.error();
  std::string file = file_name_of(url->get<std::string>());
  if (file.empty()) return malformed("url không dẫn tới một tệp");
  auto signature = entry->find("signature");
  if (signature == entry->end() || !signature->is_string() ||
      signature->get<std::string>().find_first_not_of(" \r\n\t") == std::string::npos) {
    // Never offered unsigned: the signature is what makes the download safe to run.
    return shell::Error{"bản cập nhật cho " + std::string(platform) +
                        " không có chữ ký minisign (signature)"};
  }
  // The stored version has no leading v. The parsed feed is moved in last, after every field above
  // has been copied out of it.
  FeedUpdate update{bare,
                    optional_text(feed, "notes"),
                    optional_text(feed, "pub_date"),
                    url->get<std::string>(),
                    std::move(file),
                    signature->get<std::string>(),
                    std::move(feed)};
  return std::optional<FeedUpdate>(std::move(update));
}

}  // namespace app::updater
