#pragma once
// HTTPS requests of the updater (libcurl). Only https:// addresses are fetched: anything
// else is refused before a connection is made, and redirects may lead to https only.
// Blocking; call from a worker thread. Failure texts are headed by their kind (failure.h):
// a network failure, or the system's error when the download cannot be written.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/result.h"

namespace app::updater {

struct FetchOptions {
  // Certificate authorities to trust instead of the system's; empty for the system's.
  // Only a test build of the program sets it.
  std::string ca_file;
  // Limit of the whole request; 0 for none (a stalled transfer still ends, see below).
  long timeout_ms = 0;
  std::uint64_t max_bytes = 0;  // 0 for no limit
  // A transfer slower than `floor_bytes_per_second` for `floor_seconds` has stalled and ends.
  long floor_bytes_per_second = 1;
  long floor_seconds = 30;
};

// Refuses every address that is not https with a host.
shell::Result<void> require_https(const std::string& url);

// The body of a 2xx answer to a GET of `url`.
shell::Result<std::string> fetch_text(const std::string& url, const FetchOptions& options);

struct DownloadProgress {
  // Once, before the first chunk: the announced length, when the server gave one.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // After each chunk written, with its length.
  std::function<void(std::uint64_t chunk_length)> chunk;
};

// Writes the body of a 2xx answer to the open descriptor `fd`.
shell::Result<void> download_to(const std::string& url, int fd, const FetchOptions& options,
                                const DownloadProgress& progress);

}  // namespace app::updater
