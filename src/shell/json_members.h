#pragma once
// JSON objects taken apart only as far as their top-level members: each value stays the text
// it was written as, so a large value is moved, not parsed into a tree and written again.

#include <string>
#include <string_view>
#include <vector>

#include "shell/json_limits.h"
#include "shell/result.h"

namespace shell {

// One member of an object: its key (unescaped, a lone surrogate in it as U+FFFD, as the
// page's calls name keys) and its value's JSON text, as written.
struct JsonMember {
  std::string key;
  std::string_view text;
};

// The members of the JSON object `text`, in the order written (a key written twice appears
// twice; the last one is the one that counts). The whole text is checked as a full parse
// would: valid JSON in UTF-8 (lone surrogate escapes included, which JSON allows), nested no
// deeper than `limit`. Fails with "not valid JSON",
// "nested deeper than <limit> levels" or "not an object". Any thread.
Result<std::vector<JsonMember>> json_object_members(std::string_view text,
                                                    std::size_t limit = kMaxJsonDepth);

// Whether `text` is one valid JSON value nested no deeper than `limit`; the same checks and
// failure texts as above, without "not an object". Any thread.
Result<void> check_json_text(std::string_view text, std::size_t limit = kMaxJsonDepth);

}  // namespace shell
