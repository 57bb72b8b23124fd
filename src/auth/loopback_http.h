#pragma once
// The loopback redirect of a Google sign-in, without sockets: what the browser URL is, how a
// request line is read, and the bytes each request is answered with. Platform-free, so unit
// tests and the fuzz target link it alone. Every function is pure; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace app::loopback {

// "https://" + the Google accounts host + "/": 28 bytes.
inline constexpr std::string_view kAuthUrlPrefix = "https://accounts.google.com/";

inline constexpr std::string_view kNotFound =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view kBadRequest =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

inline constexpr std::string_view kSignedInMessage =
    "Đã đăng nhập Google. Thầy cô có thể đóng thẻ này và quay lại Tavira AI.";
inline constexpr std::string_view kRefusedMessage =
    "Chưa đăng nhập được Google. Thầy cô quay lại Tavira AI và thử lại.";
// For a callback that comes after the teacher cancelled the sign-in in the program.
inline constexpr std::string_view kCancelledMessage =
    "Đã huỷ đăng nhập Google. Thầy cô có thể đóng thẻ này và quay lại Tavira AI.";

inline constexpr std::string_view kInvalidAuthUrl = "URL đăng nhập không hợp lệ";
inline constexpr std::string_view kTimedOut = "quá hạn chờ đăng nhập Google";
inline constexpr std::string_view kCancelled = "người dùng đã huỷ đăng nhập Google";
inline constexpr std::string_view kMissingCode = "thiếu mã từ Google";
inline constexpr std::string_view kRefusedPrefix = "Google từ chối: ";

// The request line, its line feed included, may take at most this many bytes; a longer one
// is answered 400 so that a client cannot make the listener buffer without end.
inline constexpr std::size_t kMaxRequestLine = 8192;

// The answer on success: `redirect_uri` in plain form.
struct OAuthLoopbackResult {
  std::string code;
  std::string state;
  std::string redirect_uri;
};

// A callback's outcome: the result, or the failure text the command answers with.
using OAuthOutcome = shell::Result<OAuthLoopbackResult>;

// Whether `auth_url` starts with the 28-byte prefix; nothing else of it is checked.
bool auth_url_allowed(std::string_view auth_url);

// "http://127.0.0.1:<port>/callback".
std::string redirect_uri_for(std::uint16_t port);

// `auth_url` (which already carries a query) + "&redirect_uri=" + the encoded redirect URI.
std::string browser_url(std::string_view auth_url, std::string_view redirect_uri);

// Seconds to wait for the redirect: 30 below 31, else at most 600.
std::uint64_t clamp_timeout_secs(std::uint64_t timeout_secs);

// Keeps ASCII letters, digits and "-._~"; every other byte becomes "%XX" (upper case).
std::string percent_encode(std::string_view bytes);

// The value of the first `name=` pair of `query` ("&"-separated; names are not decoded),
// decoded: "+" is a space, "%XX" a byte, invalid UTF-8 becomes U+FFFD. A "%" that is not
// followed by two hex digits makes the value unreadable: nothing, as if it were absent.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// The 200 answer: head and the fixed HTML page carrying `message`.
std::string page_answer(std::string_view message);

// What one request line leads to: the bytes to write (none: close without an answer) and,
// when the line was the expected callback, the outcome that ends the wait.
struct Reply {
  std::string answer;
  std::optional<OAuthOutcome> outcome;
};

// `line` is the request line as read, its line feed included (or not, at the stream's end).
Reply answer_request_line(std::string_view line, std::string_view expected_state,
                          std::string_view redirect_uri);

// The answer to a request line that did not end within kMaxRequestLine bytes.
Reply answer_overlong_line();

}  // namespace app::loopback
