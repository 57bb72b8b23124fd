#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

// Parses JSON text that the web view serialised from a page value. JavaScript strings may
// hold a lone half of a surrogate pair, which the view writes as "\ud800" and which strict
// JSON readers refuse; such halves become U+FFFD, as the page's own encoders do.
// Text nested deeper than kMaxJsonDepth is refused before it is parsed. Nothing when the
// text is not JSON or too deep. Any thread.
std::optional<nlohmann::json> parse_page_json(std::string_view text);

// The page's JSON text with each lone surrogate escape made "\ufffd", as the readers above
// do before parsing: the same length, everything else in its place. Any thread.
std::string replace_lone_surrogates(std::string_view text);
// Whether `text` holds a lone surrogate escape that the above would replace. Any thread.
bool has_lone_surrogates(std::string_view text);

// The same, saying why: "not valid JSON" or "nested deeper than 1000 levels". Any thread.
Result<nlohmann::json> read_page_json(std::string_view text);

}  // namespace shell
