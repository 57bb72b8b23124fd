#pragma once
// Limits on what crosses a boundary: JSON from the page, from the settings file and back,
// and input echoed in a failure text.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace shell {

// The deepest nesting of arrays and objects taken in: far beyond any record the page keeps,
// well within what recursive readers and writers (and the page's engine) handle.
inline constexpr std::size_t kMaxJsonDepth = 1000;

// An answer may wrap a value that was taken in at the limit in a few levels of its own
// (the store's entries: a list of [key, value] pairs).
inline constexpr std::size_t kMaxReplyDepth = kMaxJsonDepth + 4;

// Whether the nesting in JSON `text` stays within `limit`; brackets inside strings do not
// count. Linear, no recursion; says nothing about whether the text is valid JSON. Any thread.
bool json_text_within_depth(std::string_view text, std::size_t limit = kMaxJsonDepth);

// Whether the nesting of `value` stays within `limit` (a scalar is 0, [] is 1). Stops at the
// first level beyond the limit; no recursion. Any thread.
bool json_within_depth(const nlohmann::json& value, std::size_t limit = kMaxJsonDepth);

// At most a short prefix of outside input, for failure texts: cut on a character boundary
// and marked with "…" when cut. Any thread.
inline constexpr std::size_t kMaxEchoBytes = 80;
std::string echo(std::string_view input, std::size_t max_bytes = kMaxEchoBytes);

}  // namespace shell
