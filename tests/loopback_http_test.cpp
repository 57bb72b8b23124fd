// The loopback redirect without sockets: URLs, query reading and the bytes of each answer.
#include "auth/loopback_http.h"

#include <gtest/gtest.h>

#include "lib/utf8.h"

using namespace app::loopback;

namespace {

// The fixed start of every page body; a page adds its message and then "</p>".
const std::string kBody200 =
    "<!doctype html><meta charset=\"utf-8\"><title>Tavira AI</title><p "
    "style=\"font:16px sans-serif;margin:3em\">";

}  // namespace

// The not-found and bad-request answers are constants of fixed byte length. The page answer is
// rebuilt here header by header, so any change in header order, spacing or body markup fails the
// test.
TEST(LoopbackHttp, FixedAnswersAreByteExact) {
  EXPECT_EQ(kNotFound.size(), 64u);
  EXPECT_EQ(kBadRequest.size(), 66u);
  const std::string body =
      kBody200 + "Đã đăng nhập Google. Thầy cô có thể đóng thẻ này và quay lại Tavira AI.</p>";
  // Content-Length is the body's size in bytes; for the refused page below that is kBody200, plus
  // the message, plus 4 for "</p>".
  EXPECT_EQ(page_answer(kSignedInMessage),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  // The length counts UTF-8 bytes, not characters.
  EXPECT_NE(
      page_answer(kRefusedMessage)
          .find("Content-Length: " +
                std::to_string(kBody200.size() + std::string(kRefusedMessage).size() + 4) + "\r\n"),
      std::string::npos);
}

TEST(LoopbackHttp, AuthUrlPrefixAndBrowserUrl) {
  EXPECT_EQ(kAuthUrlPrefix.size(), 28u);
  EXPECT_TRUE(auth_url_allowed("https://accounts.google.com/"));
  EXPECT_TRUE(auth_url_allowed("https://accounts.google.com/o/oauth2/v2/auth?client_id=x"));
  for (const char* bad :
       {"https://accounts.google.com", "http://accounts.google.com/o/oauth2/v2/auth",
        "https://accounts.google.com.evil.example/", "HTTPS://accounts.google.com/", "",
        " https://accounts.google.com/"}) {
    EXPECT_FALSE(auth_url_allowed(bad)) << bad;
  }
  // The redirect is the loopback address with the given port and the /callback path. browser_url
  // appends "&redirect_uri=" followed by that redirect percent-encoded.
  EXPECT_EQ(redirect_uri_for(51234), "http://127.0.0.1:51234/callback");
  EXPECT_EQ(browser_url("https://accounts.google.com/auth?a=1", redirect_uri_for(51234)),
            "https://accounts.google.com/auth?a=1&redirect_uri=http%3A%2F%2F127.0.0.1%3A51234%"
            "2Fcallback");
  // Letters, digits and "-._~" pass through unchanged. Every other byte, including the space, "%",
  // "+" and each byte of a UTF-8 character, becomes an uppercase %XX.
  EXPECT_EQ(percent_encode("aZ09-._~ /?&=%+\xC3\xA9"), "aZ09-._~%20%2F%3F%26%3D%25%2B%C3%A9");
}

// Timeouts are held to 30 to 600 seconds: 10 becomes 30, 3600 becomes 600, and UINT64_MAX does not
// wrap around.
TEST(LoopbackHttp, TimeoutIsClamped) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 30},    {10, 30},   {30, 30},    {31, 31},         {180, 180},
      {600, 600}, {601, 600}, {3600, 600}, {UINT64_MAX, 600}};
  for (auto [given, waited] : cases) EXPECT_EQ(clamp_timeout_secs(given), waited) << given;
}

// The query splits on "&", and the first pair whose undecoded name matches byte for byte decides.
// Its value has "+" read as a space and %XX as a byte, then invalid UTF-8 made U+FFFD. A malformed
// escape makes the whole value nullopt.
TEST(LoopbackHttp, QueryParam) {
  struct Case {
    const char* query;
    const char* name;
    std::optional<std::string> value;
  } cases[] = {
      {"state=S&code=a%2Bb+c", "code", "a+b c"},
      {"state=%41%42", "state", "AB"},
      {"state=S&state=T", "state", "S"},  // the first pair wins
      {"code=&state=S", "code", ""},
      {"state", "state", std::nullopt},  // a pair without "=" is skipped
      {"state&state=X", "state", "X"},
      {"a=1&b=2", "state", std::nullopt},
      {"", "state", std::nullopt},
      {"State=S", "state", std::nullopt},    // names compare byte for byte
      {"st%61te=S", "state", std::nullopt},  // and are not decoded
      {"state=a=b", "state", "a=b"},
      {"state=%e1%BA%A1", "state", "ạ"},
      {"state=%FF", "state", "\xEF\xBF\xBD"},  // invalid UTF-8 becomes U+FFFD
      {"state=%C3", "state", "\xEF\xBF\xBD"},
      // Strict: "%" without two hex digits makes the value unreadable, never loosely kept.
      {"state=%zz", "state", std::nullopt},
      {"state=ab%", "state", std::nullopt},
      {"state=ab%4", "state", std::nullopt},
      {"state=%%41", "state", std::nullopt},
      {"state=%4g", "state", std::nullopt},
      {"state=%zz&state=S", "state", std::nullopt},  // the first pair still decides
      {"&&state=S&", "state", "S"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_param(c.query, c.name), c.value) << c.query;
  }
}

// The expected state is "S". Each line gives bytes to write back and, for /callback with a
// matching state, an outcome: the code on success or a message on refusal.
TEST(LoopbackHttp, RequestLines) {
  const std::string redirect = "http://127.0.0.1:5000/callback";
  const std::string ok = page_answer(kSignedInMessage);
  const std::string refused = page_answer(kRefusedMessage);
  struct Case {
    std::string line;
    std::string answer;
    std::optional<std::string> code;     // success
    std::optional<std::string> failure;  // failure text
  } cases[] = {
      {"GET /callback?state=S&code=a%2Bb+c HTTP/1.1\r\n", ok, "a+b c", {}},
      {"POST /callback?code=x&state=S HTTP/1.1\r\n", ok, "x", {}},
      {"GET\t /callback?state=S&code=x   HTTP/1.1\r\n", ok, "x", {}},
      {"GET /callback?state=S&code=x", ok, "x", {}},  // the stream ended without a line feed
      {"GET /callback?state=%53&code=x HTTP/1.1\n", ok, "x", {}},
      {"GET /callback?state=S&state=T&code=x HTTP/1.1\r\n", ok, "x", {}},
      {"GET /favicon.ico HTTP/1.1\r\n", std::string(kNotFound), {}, {}},
      {"GET /CALLBACK?state=S&code=x HTTP/1.1\r\n", std::string(kNotFound), {}, {}},
      {"GET /callback/?state=S&code=x HTTP/1.1\r\n", std::string(kNotFound), {}, {}},
      {"GET /%63allback?state=S&code=x HTTP/1.1\r\n", std::string(kNotFound), {}, {}},
      {"GET http://127.0.0.1:5000/callback?state=S HTTP/1.1\r\n", std::string(kNotFound), {}, {}},
      {"GET /callback?code=abc HTTP/1.1\r\n", std::string(kBadRequest), {}, {}},
      {"GET /callback?state=s&code=abc HTTP/1.1\r\n", std::string(kBadRequest), {}, {}},
      {"GET /callback?state=S%zz&code=abc HTTP/1.1\r\n", std::string(kBadRequest), {}, {}},
      {"GET /callback HTTP/1.1\r\n", std::string(kBadRequest), {}, {}},
      {"GET /callback?code=&state=S HTTP/1.1\r\n", refused, {}, "thiếu mã từ Google"},
      {"GET /callback?state=S HTTP/1.1\r\n", refused, {}, "thiếu mã từ Google"},
      {"GET /callback?state=S&code=%zz HTTP/1.1\r\n", refused, {}, "thiếu mã từ Google"},
      {"GET /callback?state=S&error=access_denied HTTP/1.1\r\n",
       refused,
       {},
       "Google từ chối: access_denied"},
      {"GET /callback?state=S&code=x&error=y HTTP/1.1\r\n", refused, {}, "Google từ chối: y"},
      {"GET /callback?state=S&error= HTTP/1.1\r\n", refused, {}, "Google từ chối: "},
      // An error that cannot be read is still a refusal, never a success beside a code.
      {"GET /callback?state=S&code=x&error=%zz HTTP/1.1\r\n", refused, {}, "Google từ chối: %zz"},
      {"GET /callback?state=S&error=a%2 HTTP/1.1\r\n", refused, {}, "Google từ chối: a%2"},
      {"GET /callback?state=S&code=x&error=%41%zz%FF HTTP/1.1\r\n",
       refused,
       {},
       "Google từ chối: A%zz\xEF\xBF\xBD"},
      {"GET /callback?state=S&error=b%E1%BB%8B+t%E1%BB%AB+ch%E1%BB%91i HTTP/1.1\r\n",
       refused,
       {},
       "Google từ chối: bị từ chối"},
      // Nothing to answer: closed in silence.
      {"", "", {}, {}},
      {"\r\n", "", {}, {}},
      {"GET\r\n", "", {}, {}},
      {"GET /callback?state=S&code=\xFF HTTP/1.1\r\n", "", {}, {}},
  };
  // When the state is wrong, missing or unreadable, or the path is not exactly /callback, there is
  // no outcome, only a fixed answer. A raw invalid UTF-8 byte in the line, or a line too short to
  // read, gets silence.
  for (const auto& c : cases) {
    Reply reply = answer_request_line(c.line, "S", redirect);
    EXPECT_EQ(reply.answer, c.answer) << c.line;
    // When present, an error parameter always refuses, even beside a code. Its shown text decodes
    // what it can, keeps bad escapes as written and replaces invalid UTF-8, so "%41%zz%FF" reads
    // "A%zz" and then U+FFFD.
    if (c.code) {
      ASSERT_TRUE(reply.outcome && *reply.outcome) << c.line;
      EXPECT_EQ(reply.outcome->value().code, *c.code);
      EXPECT_EQ(reply.outcome->value().state, "S");
      EXPECT_EQ(reply.outcome->value().redirect_uri, redirect);
    } else if (c.failure) {
      ASSERT_TRUE(reply.outcome && !*reply.outcome) << c.line;
      EXPECT_EQ(reply.outcome->error().message, *c.failure);
    } else {
      EXPECT_FALSE(reply.outcome) << c.line;
    }
  }
  // The state compares after decoding, against any text the page chose.
  Reply reply = answer_request_line("GET /callback?state=%C4%91%C3%A2y+l%C3%A0&code=1 HTTP/1.1",
                                    "đây là", redirect);
  // The page's state matches only after "+" and %XX in the query are decoded.
  ASSERT_TRUE(reply.outcome && *reply.outcome);
  EXPECT_EQ(reply.outcome->value().state, "đây là");
  // A line too long to read is answered with a bad request.
  EXPECT_EQ(answer_overlong_line().answer, kBadRequest);
}

// Overlong forms, surrogates and code points past U+10FFFF are invalid, and each of their bytes
// becomes its own U+FFFD. A sequence cut short becomes a single U+FFFD.
TEST(Utf8, ValidityAndReplacement) {
  struct Case {
    std::string bytes;
    bool valid;
    std::string lossy;
  } cases[] = {
      {"", true, ""},
      {"Tiếng Việt 🎓", true, "Tiếng Việt 🎓"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"\xC0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong NUL
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
      {"\xE1\xBA", false, "\xEF\xBF\xBD"},                   // cut short: one replacement
      {"a\xE1\xBA"
       "b",
       false,
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::valid_utf8(c.bytes), c.valid) << c.lossy;
    EXPECT_EQ(app::lossy_utf8(c.bytes), c.lossy);
  }
  // The length counts UTF-16 code units: "a" and "ạ" are one each, and the emoji above U+FFFF is a
  // surrogate pair, so 1 + 1 + 2 gives 4.
  EXPECT_EQ(app::utf16_length("aạ🎓"), 4u);
}
