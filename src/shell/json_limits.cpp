/*
 * Measures JSON nesting without recursion, in text through the shared string-aware walk or in a
 * parsed value with an explicit stack, and cuts outside input to a prefix for failure texts.
 */
#include "shell/json_limits.h"

#include <utility>
#include <vector>

#include "shell/json_text_walk.h"

namespace shell {

bool json_text_within_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool within = true;
  walk_json_text(text, [&](std::size_t i) {
    switch (text[i]) {
      case '[':
      case '{':
        if (++depth > limit) {
          within = false;
          return kStopWalk;
        }
        break;
      case ']':
      case '}':
        // A stray closer never takes the count below zero; validity is left to the parser.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
    return i;
  });
  return within;
}

bool json_within_depth(const nlohmann::json& value, std::size_t limit) {
  if (!value.is_structured()) return true;
  // The root counts as depth 1, so for [[1]] the inner array is pushed at 2.
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > limit) return false;
    for (const auto& child : *node) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return true;
}

std::string echo(std::string_view input, std::size_t max_bytes) {
  if (input.size() <= max_bytes) return std::string(input);
  std::size_t end = max_bytes;
  // Back up to the start of a UTF-8 sequence, so a character is never split.
  while (end > 0 && (static_cast<unsigned char>(input[end]) & 0xC0) == 0x80) --end;
  return std::string(input.substr(0, end)) + "…";
}

}  // namespace shell
