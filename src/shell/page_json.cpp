#include "shell/page_json.h"

#include <cctype>
#include <string>

#include "shell/json_limits.h"

namespace shell {

namespace {

// The code unit of a "\uXXXX" escape starting at `i`, or -1.
long escape_at(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    auto c = static_cast<unsigned char>(s[k]);
    if (!std::isxdigit(c)) return -1;
    v = v * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return v;
}

bool is_high(long u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(long u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::optional<nlohmann::json> parse_page_json(std::string_view text) {
  auto read = read_page_json(text);
  if (!read) return std::nullopt;
  return read.take();
}

std::string replace_lone_surrogates(std::string_view text) {
  std::string fixed;
  fixed.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // Plain runs are copied whole; only escapes are looked at.
    std::size_t next = text.find('\\', i);
    if (next == std::string_view::npos) next = text.size();
    fixed.append(text.substr(i, next - i));
    i = next;
    if (i >= text.size()) break;
    long unit = escape_at(text, i);
    if (unit < 0) {  // another escape: copy it whole so "\\u…" stays an escaped backslash
      fixed.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(unit) && is_low(escape_at(text, i + 6))) {
      fixed.append(text.substr(i, 12));
      i += 12;
    } else if (is_high(unit) || is_low(unit)) {
      fixed += "\\ufffd";
      i += 6;
    } else {
      fixed.append(text.substr(i, 6));
      i += 6;
    }
  }
  return fixed;
}

Result<nlohmann::json> read_page_json(std::string_view text) {
  if (!json_text_within_depth(text)) {
    return Error{"nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  auto parsed = nlohmann::json::parse(replace_lone_surrogates(text), nullptr, false);
  if (parsed.is_discarded()) return Error{"not valid JSON"};
  return parsed;
}

}  // namespace shell
