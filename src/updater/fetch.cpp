/*
 * All requests go through perform. It checks the address with require_https, loads libcurl, sets
 * up an https-only handle with bounded redirects, a speed floor and a size cap, and hands each
 * chunk to a Sink. fetch_text collects the body in memory, while download_to writes it to a
 * descriptor and reports progress. Once the transfer ends, the failure is chosen in a fixed order:
 * size overrun, then write error, then curl error, then a status outside 2xx.
 */
#include "updater/fetch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "app_config.gen.hpp"
#include "updater/curl_library.h"
#include "updater/failure.h"

namespace app::updater {

namespace {

// This limits only the making of the connection. The limit on the whole request is
// options.timeout_ms.
constexpr long kConnectTimeoutMs = 15000;

struct CurlDeleter {
  const CurlLibrary* lib;
  void operator()(CURL* c) const { lib->easy_cleanup(c); }
};
using Curl = std::unique_ptr<CURL, CurlDeleter>;

struct UrlDeleter {
  const CurlLibrary* lib;
  void operator()(CURLU* u) const { lib->url_cleanup(u); }
};

// Holds the state of one transfer, shared by perform and on_data. lib and curl let a writer query
// the handle mid-transfer, and too_large and write_error tell perform why curl stopped.
struct Sink {
  const CurlLibrary* lib = nullptr;
  CURL* curl = nullptr;
  std::function<bool(const char*, std::size_t)> write;  // false stops the transfer
  std::uint64_t received = 0;
  std::uint64_t max_bytes = 0;
  bool too_large = false;
  std::optional<shell::Error> write_error;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  sink->received += n;
  // The count is taken before writing, so the chunk that crosses max_bytes is never handed to
  // write. A max_bytes of zero means no limit.
  if (sink->max_bytes && sink->received > sink->max_bytes) {
    sink->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Returning anything other than n makes curl abort. perform then reports the writer's own error
  // if it set one.
  return sink->write(data, n) ? n : CURL_WRITEFUNC_ERROR;
}

shell::Result<void> perform(const std::string& url, const FetchOptions& options, Sink& sink) {
  if (auto r = require_https(url); !r) return r;
  auto lib = curl_library();
  if (!lib) return failure(FailureKind::Install, lib.error().message);
  const CurlLibrary& curl_lib = *lib.value();
  Curl curl(curl_lib.easy_init(), CurlDeleter{&curl_lib});
  if (!curl) return failure(FailureKind::Install, "không khởi tạo được libcurl");
  CURL* c = curl.get();
  static const std::string agent = std::string("mentaro/") + config::kVersion;
  curl_lib.easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_lib.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts, since transfers run on worker threads.
  curl_lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_lib.easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // Clamped to at least 1, so a zero or negative option cannot turn the stall check off.
  curl_lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options.floor_bytes_per_second));
  curl_lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, options.floor_seconds));
  if (options.timeout_ms > 0) curl_lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, options.timeout_ms);
  if (options.max_bytes > 0) {
    curl_lib.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  }
  if (!options.ca_file.empty()) curl_lib.easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  sink.max_bytes = options.max_bytes;
  sink.lib = &curl_lib;
  sink.curl = c;
  curl_lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_lib.easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // curl writes its detailed message into this buffer. The buffer is registered by address, so it
  // must stay alive until easy_perform returns.
  char error[CURL_ERROR_SIZE] = {0};
  curl_lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  CURLcode code = curl_lib.easy_perform(c);
  // Tested before the curl code, because a stop for size also reaches curl as a write error.
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return failure(FailureKind::Network, "tệp cập nhật lớn quá mức cho phép: " + url);
  }
  if (sink.write_error) return *sink.write_error;
  if (code != CURLE_OK) {
    return failure(FailureKind::Network,
                   "không tải được " + url + ": " +
                       (error[0] ? std::string(error) : curl_lib.easy_strerror(code)));
  }
  long status = 0;
  // Redirects are followed, so this is the status of the last answer.
  curl_lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    return failure(FailureKind::Network,
                   "máy chủ cập nhật trả mã " + std::to_string(status) + " cho " + url);
  }
  return {};
}

}  // namespace

shell::Result<void> require_https(const std::string& url) {
  auto lib = curl_library();
  if (!lib) return failure(FailureKind::Install, lib.error().message);
  const CurlLibrary& curl_lib = *lib.value();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_lib.url(), UrlDeleter{&curl_lib});
  char* scheme = nullptr;
  char* host = nullptr;
  bool ok = parsed && curl_lib.url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_lib.url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_lib.url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            std::string_view(scheme) == "https" && host[0] != '\0';
  curl_lib.free(scheme);
  curl_lib.free(host);
  if (!ok)
    return failure(FailureKind::Network, "địa chỉ cập nhật phải là https://, không tải " + url);
  return {};
}

shell::Result<std::string> fetch_text(const std::string& url, const FetchOptions& options) {
  std::string body;
  Sink sink;
  sink.write = [&body](const char* data, std::size_t n) {
    body.append(data, n);
    return true;
  };
  if (auto r = perform(url, options, sink); !r) return r.error();
  return body;
}

shell::Result<void> download_to(const std::string& url, int fd, const FetchOptions& options,
                                const DownloadProgress& progress) {
  bool started = false;
  Sink sink;
  sink.write = [&](const char* data, std::size_t n) {
    if (!started) {
      // The head has arrived with the first chunk, and with it the announced length.
      started = true;
      curl_off_t length = -1;
      sink.lib->easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (progress.started) {
        progress.started(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
      }
    }
    // Loops because write may store fewer bytes than asked. After EINTR the same range is tried
    // again.
    for (std::size_t done = 0; done < n;) {
      ssize_t w = ::write(fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        sink.write_error = os_failure("không ghi được tệp tải về", errno);
        return false;
      }
      done += static_cast<std::size_t>(w);
    }
    // Reported only once the whole chunk is on the descriptor, so progress never counts unwritten
    // bytes.
    if (progress.chunk) progress.chunk(n);
    return true;
  };
  if (auto r = perform(url, options, sink); !r) return r;
  // An empty body never reaches write. This line keeps the promise that started is called exactly
  // once, in this case with no length.
  if (!started && progress.started) progress.started(std::nullopt);
  return {};
}

}  // namespace app::updater
