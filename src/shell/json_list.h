#pragma once
// A JSON array taken apart one level below its elements: each element's text, and for an
// object its top-level members and its string id. Lists of large records are filtered and
// rebuilt from these spans; no value is parsed into a tree or written out again.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json_limits.h"
#include "shell/result.h"

namespace shell {

enum class JsonShape : unsigned char { scalar, object, array };

// A top-level member of an object element: its key (unescaped) and its value as written.
struct JsonListMember {
  std::string key;
  std::string_view text;
  JsonShape shape = JsonShape::scalar;
};

struct JsonListElement {
  std::string_view text;  // as written
  bool object = false;
  // The last "id" member, when that one is a string (as JSON.parse would read it, but for a
  // lone surrogate, which is U+FFFD here as in the ids the page's calls give).
  std::optional<std::string> id;
  // An object's members in the order written, a repeated key each time; only when asked.
  std::vector<JsonListMember> members;
};

struct JsonList {
  bool array = false;  // false: the text is another kind of value, and there are no elements
  std::vector<JsonListElement> elements;
};

// The elements of `text` when it is an array. For JSON already checked (a stored value):
// the encoding is not checked again. Fails with "not valid JSON" or "nested deeper than
// <limit> levels". `members`: whether to record objects' members (ids are always found).
// One pass, linear in the text. Any thread.
Result<JsonList> scan_json_list(std::string_view text, bool members = true,
                                std::size_t limit = kMaxJsonDepth);

// The same for a stored value, which is valid JSON within the limit (checked when it was
// taken in): what lies below the elements' members is skipped by its brackets and quotes,
// not decoded, several times faster. Text that is not such a value is scanned as above,
// with its error.
Result<JsonList> scan_stored_json_list(std::string_view text, bool members = true);
// Its skim alone: nothing when the text is not what a stored value must be.
std::optional<JsonList> skim_stored_json_list(std::string_view text, bool members = true);

// One value taken apart as an element of a list would be; the same checks.
Result<JsonListElement> scan_json_element(std::string_view text, bool members = true,
                                          std::size_t limit = kMaxJsonDepth);

using JsonKeySet = std::set<std::string, std::less<>>;

// Append to `out` the JSON array text of:
// every element, where each object's top-level members named in `omit` whose value is an
// object or an array are given as {} or [] (`list` scanned with its members);
void append_list_view(std::string& out, const JsonList& list, const JsonKeySet& omit);
// the objects whose id is `id`;
void append_list_find(std::string& out, const JsonList& list, std::string_view id);
// `entry` (whose id is `id`) first, then every element but the objects with that id.
void append_list_put(std::string& out, const JsonList& list, std::string_view entry,
                     std::string_view id);

}  // namespace shell
