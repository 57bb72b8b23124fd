#pragma once
// One walk over JSON text that tells what lies inside its strings from the rest, for the
// quick checks and rewrites that run before (or instead of) a full parse. Any thread.

#include <cstddef>
#include <string_view>

namespace shell {

inline constexpr std::size_t kStopWalk = std::string_view::npos;

// Calls `outside(i)` for each character of `text` outside its strings (the quotes of a
// string are its own) and `escape(i)` for each backslash inside one. Each answers the index
// of the last character it took in, `i` itself or further, or kStopWalk to stop there.
template <class Outside, class Escape>
void walk_json_text(std::string_view text, Outside outside, Escape escape) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        i = escape(i);
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else {
      i = outside(i);
    }
    if (i == kStopWalk) return;
  }
}

// The same where an escape only takes in the character after the backslash, whatever it is.
template <class Outside>
void walk_json_text(std::string_view text, Outside outside) {
  walk_json_text(text, outside, [](std::size_t i) { return i + 1; });
}

}  // namespace shell
