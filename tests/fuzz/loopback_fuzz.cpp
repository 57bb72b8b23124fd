// libFuzzer target for what the loopback listener reads from outside: request lines and
// their queries. The input is the expected state, a NUL byte, then the request line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "auth/loopback_http.h"
#include "lib/utf8.h"

using namespace app::loopback;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string_view expected = nul == std::string_view::npos ? "S" : input.substr(0, nul);
  std::string_view line = nul == std::string_view::npos ? input : input.substr(nul + 1);
  const std::string redirect = redirect_uri_for(49152);

  static const std::string ok_page = page_answer(kSignedInMessage);
  static const std::string refused_page = page_answer(kRefusedMessage);
  Reply reply = answer_request_line(line, expected, redirect);
  if (reply.outcome) {
    if (*reply.outcome) {
      check(reply.answer == ok_page);
      check(!reply.outcome->value().code.empty());
      check(reply.outcome->value().state == expected);
      check(reply.outcome->value().redirect_uri == redirect);
      check(app::valid_utf8(reply.outcome->value().code));
    } else {
      check(reply.answer == refused_page);
      check(app::valid_utf8(reply.outcome->error().message));
    }
  } else {
    check(reply.answer.empty() || reply.answer == kNotFound || reply.answer == kBadRequest);
  }

  // The query reader on the raw bytes: whatever it gives is text.
  for (std::string_view name : {"state", "code", "error", ""}) {
    if (auto value = query_param(line, name)) check(app::valid_utf8(*value));
  }
  // Encoding, then reading back, gives the text (invalid UTF-8 as U+FFFD).
  std::string encoded = percent_encode(line);
  check(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                  "0123456789-._~%") == std::string::npos);
  auto back = query_param("x=" + encoded, "x");
  check(back && *back == app::lossy_utf8(line));
  check(app::valid_utf8(app::lossy_utf8(line)));
  check(app::valid_utf8(line) == (app::lossy_utf8(line) == line));
  return 0;
}
