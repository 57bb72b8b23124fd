/*
 * Gets a RapidJSON reader past two refusals without moving any byte: numbers_as_zeros and
 * replace_lone_surrogates rewrite text at its own length, ReadableCopy::retry picks one by the
 * reader's error code, and decoded_string mends lone low surrogates in decoded strings.
 */
#include "shell/json_spans.h"

#include <algorithm>

#include "shell/json_text_walk.h"
#include "shell/page_json.h"

namespace shell {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool in_number(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view s) {
  // Example: "-0.5e+3" passes, while "01" stops after the 0 with a byte left over and "1." has no
  // digit after the point, so both fail.
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return k < s.size() ? s[k] : '\0'; };
  auto digits = [&] {
    std::size_t from = i;
    while (is_digit(at(i))) ++i;
    return i > from;
  };
  if (at(i) == '-') ++i;
  if (at(i) == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (at(i) == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (at(i) == 'e' || at(i) == 'E') {
    ++i;
    if (at(i) == '+' || at(i) == '-') ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

}  // namespace

std::string numbers_as_zeros(std::string_view text) {
  std::string out(text);
  walk_json_text(text, [&](std::size_t i) {
    if (text[i] != '-' && !is_digit(text[i])) return i;
    // The whole run, so that a number is never cut in two and what follows it stays.
    std::size_t end = i;
    while (end < text.size() && in_number(text[end])) ++end;
    // A run that is not a JSON number stays as written; "1e309," becomes "    0,", and returning
    // end - 1 resumes the walk after the run.
    if (is_json_number(text.substr(i, end - i))) {
      std::fill(out.begin() + static_cast<std::ptrdiff_t>(i),
                out.begin() + static_cast<std::ptrdiff_t>(end - 1), ' ');
      out[end - 1] = '0';
    }
    return end - 1;
  });
  return out;
}

bool ReadableCopy::retry(rapidjson::ParseErrorCode code) {
  // Built in a local first because read_ may view copy_ while the rewrite reads it; each rewrite
  // runs at most once, and a second one rewrites the first copy, so both hold.
  std::string copy;
  if (code == rapidjson::kParseErrorNumberTooBig && !numbers_) {
    numbers_ = true;
    copy = numbers_as_zeros(read_);
  } else if (code == rapidjson::kParseErrorStringUnicodeSurrogateInvalid && !surrogates_) {
    surrogates_ = true;
    copy = replace_lone_surrogates(read_);
  } else {
    return false;
  }
  copy_ = std::move(copy);
  read_ = copy_;
  return true;
}

std::string decoded_string(const char* s, std::size_t length) {
  std::string out(s, length);
  // U+D800 to U+DFFF in three bytes: ED A0..BF xx.
  for (std::size_t i = out.find('\xED'); i != std::string::npos; i = out.find('\xED', i + 1)) {
    if (i + 2 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0xA0) {
      out.replace(i, 3, "\xEF\xBF\xBD");
    }
  }
  return out;
}

}  // namespace shell
