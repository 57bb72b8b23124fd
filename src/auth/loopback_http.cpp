/*
 * Reads the browser's redirect to the loopback listener and chooses the bytes to answer it with,
 * without sockets. answer_request_line takes the target from a request line. It answers 404 for
 * any path but /callback and 400 for a missing, unreadable or different state. Otherwise it ends
 * the wait with a code or a refusal. query_param and percent_decode read the query; percent_encode
 * and browser_url build the URL the browser opens.
 */
#include "auth/loopback_http.h"

#include <algorithm>
#include <array>

#include "lib/utf8.h"

namespace app::loopback {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class Decoding { Strict, Loose };

// Strict: nothing when a "%" is not followed by two hex digits, since a loose reading could
// turn a mangled state into a matching one. Loose: such a "%" stays as it is.
std::optional<std::string> percent_decode(std::string_view value, Decoding decoding) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%') {
      // Both digits must exist: for "%4" at the end (i = 0, size 2), 2 < 2 fails and both are -1.
      int hi = i + 2 < value.size() ? hex_value(value[i + 1]) : -1;
      int lo = i + 2 < value.size() ? hex_value(value[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        if (decoding == Decoding::Strict) return std::nullopt;
        bytes.push_back(c);
        continue;
      }
      // For "%41": hi 4, lo 1, byte 65 ("A"). Adding 2 here plus the loop's ++i steps past both
      // digits.
      bytes.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Decoded bytes may form invalid UTF-8, which is replaced rather than rejected.
  return lossy_utf8(bytes);
}

// The undecoded value of the first `name=` pair of `query`.
std::optional<std::string_view> raw_query_param(std::string_view query, std::string_view name) {
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    std::size_t eq = pair.find('=');
    // The name is compared undecoded, and a pair without "=" is skipped. For "a=1&state=x", the
    // name "state" gives "x", and "state=" gives an empty value.
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first two whitespace-separated pieces of `line`; fewer than two: nothing.
std::optional<std::string_view> request_target(std::string_view line) {
  // The trailing CR and LF count as whitespace. "GET /callback?x HTTP/1.1\r\n" gives
  // "/callback?x", and "GET\r\n" gives nothing.
  std::array<std::string_view, 2> pieces;
  std::size_t found = 0;
  std::size_t i = 0;
  while (found < pieces.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size()) return std::nullopt;
    std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    pieces[found++] = line.substr(start, i - start);
  }
  return pieces[1];
}

}  // namespace

bool auth_url_allowed(std::string_view auth_url) { return auth_url.starts_with(kAuthUrlPrefix); }

std::string redirect_uri_for(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/callback";
}

std::string browser_url(std::string_view auth_url, std::string_view redirect_uri) {
  return std::string(auth_url) + "&redirect_uri=" + percent_encode(redirect_uri);
}

std::uint64_t clamp_timeout_secs(std::uint64_t timeout_secs) {
  // For example, 0 and 30 give 30, 31 stays 31, and 1000 gives 600.
  return timeout_secs < 31 ? 30 : std::min<std::uint64_t>(timeout_secs, 600);
}

std::string percent_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // This is the worst case, with every byte escaped to three.
  out.reserve(bytes.size() * 3);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                b == '-' || b == '.' || b == '_' || b == '~';
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // For example, ":" (0x3A) becomes "%3A", and "/" becomes "%2F".
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  std::optional<std::string_view> raw = raw_query_param(query, name);
  if (!raw) return std::nullopt;
  return percent_decode(*raw, Decoding::Strict);
}

std::string page_answer(std::string_view message) {
  std::string body =
      "<!doctype html><meta charset=\"utf-8\"><title>Tavira AI</title>"
      "<p style=\"font:16px sans-serif;margin:3em\">";
  body.append(message);
  body.append("</p>");
  // Content-Length counts the body's bytes, including the message's multi-byte UTF-8.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

Reply answer_request_line(std::string_view line, std::string_view expected_state,
                          std::string_view redirect_uri) {
  // An empty Reply means no answer bytes and no outcome, so the connection is closed in silence
  // and the wait goes on.
  if (!valid_utf8(line)) return {};
  std::optional<std::string_view> target = request_target(line);
  if (!target) return {};

  std::size_t question = target->find('?');
  std::string_view path = target->substr(0, question);
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : target->substr(question + 1);
  // The path is compared exactly and undecoded: "/callback/" gets 404 and does not end the wait.
  if (path != "/callback") return {std::string(kNotFound), std::nullopt};

  std::optional<std::string> state = query_param(query, "state");
  // The state is checked before the code or error, so a request with a wrong state cannot end the
  // wait, not even with a refusal. Strict decoding keeps a malformed "%" from matching.
  if (!state || *state != expected_state) return {std::string(kBadRequest), std::nullopt};

  std::optional<std::string> code = query_param(query, "code");
  // Any error parameter is a refusal, readable or not: an unreadable one is shown as sent.
  std::optional<std::string> error;
  if (auto raw = raw_query_param(query, "error")) error = percent_decode(*raw, Decoding::Loose);
  // An empty "code=" counts as missing, and an error parameter wins over a code.
  if (code && !code->empty() && !error) {
    return {page_answer(kSignedInMessage),
            OAuthLoopbackResult{std::move(*code), std::move(*state), std::string(redirect_uri)}};
  }
  std::string failure =
      error ? std::string(kRefusedPrefix) + std::move(*error) : std::string(kMissingCode);
  // A failure outcome also ends the wait, while the page tells the teacher to try again.
  return {page_answer(kRefusedMessage), OAuthOutcome(shell::Error{std::move(failure)})};
}

// This gives 400 with no outcome, so the wait for the real callback continues.
Reply answer_overlong_line() { return {std::string(kBadRequest), std::nullopt}; }

}  // namespace app::loopback
