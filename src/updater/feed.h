#pragma once
// The update feed: the latest version, its notes and date, and per platform the address
// of the new program and its minisign signature.

#include <optional>
#include <string>
#include <string_view>

#include "lib/app_context.h"
#include "shell/result.h"
#include "shell/shell.h"

namespace app::updater {

// The platform key of this build in the feed's `platforms` map, e.g. "linux-x86_64".
std::string_view platform_key();

struct FeedUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;        // https only
  std::string file;       // the last segment of the address's path, which the signature names
  std::string signature;  // base64 of the signature file
  shell::Json raw;        // the whole feed
};

// The update that `feed_text` offers to a program of version `current` on `platform`, or
// nothing when the feed's version is not newer. A malformed feed, a version that is newer
// but has no entry for the platform, an address that is not https, or an entry without a
// signature fails.
shell::Result<std::optional<FeedUpdate>> read_feed(std::string_view feed_text,
                                                   std::string_view platform,
                                                   const SemVer& current);

}  // namespace app::updater
