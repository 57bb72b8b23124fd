#include "shell/page_json.h"

#include <cctype>
#include <string>

#include "shell/json_limits.h"
#include "shell/json_text_walk.h"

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

// Calls `lone(at)` for each lone surrogate escape in `text`, in order, until it answers false.
template <class Visit>
void each_lone_surrogate(std::string_view text, Visit lone) {
  walk_json_text(
      text, [](std::size_t i) { return i; },
      [&](std::size_t i) {
        long unit = escape_at(text, i);
        if (unit < 0) return i + 1;  // another escape, so "\\u…" stays an escaped backslash
        // Each answer is the last index taken in: a pair ends at i + 11, a lone escape at i + 5,
        // so the walk resumes right after it.
        if (is_high(unit) && is_low(escape_at(text, i + 6))) return i + 11;
        if ((is_high(unit) || is_low(unit)) && !lone(i)) return kStopWalk;
        return i + 5;
      });
}

}  // namespace

std::string replace_lone_surrogates(std::string_view text) {
  std::string fixed(text);
  each_lone_surrogate(text, [&](std::size_t at) {
    fixed.replace(at, 6, "\\ufffd");
    return true;
  });
  return fixed;
}

bool has_lone_surrogates(std::string_view text) {
  bool found = false;
  // Answering false stops the walk at the first lone escape.
  each_lone_surrogate(text, [&](std::size_t) { return !(found = true); });
  return found;
}

std::optional<nlohmann::json> parse_page_json(std::string_view text) {
  auto read = read_page_json(text);
  // The failure text is dropped here.
  if (!read) return std::nullopt;
  return read.take();
}

Result<nlohmann::json> read_page_json(std::string_view text) {
  if (!json_text_within_depth(text)) {
    return Error{"nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  // With exceptions off, a failed parse comes back as a discarded value instead of throwing.
  auto parsed = nlohmann::json::parse(replace_lone_surrogates(text), nullptr, false);
  if (parsed.is_discarded()) return Error{"not valid JSON"};
  return parsed;
}

}  // namespace shell
