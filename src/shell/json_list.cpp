#include "shell/json_list.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>

#include "shell/json_spans.h"
#include "shell/page_json.h"

namespace shell {

namespace {

// Follows the parse two levels down: the list's elements and their members. Depth counts
// the open arrays and objects, the list included; a single value starts as if in a list.
class ListSpans : public ScalarsAlike<ListSpans> {
 public:
  ListSpans(std::string_view text, const rapidjson::MemoryStream& stream, bool single, bool members,
            std::size_t limit)
      : text_(text),
        stream_(stream),
        members_(members),
        base_(single ? 1 : 0),
        depth_(base_),
        limit_(limit) {}

  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (!begin(JsonShape::scalar)) return false;
    if (depth_ == 2 && in_object_ && key_is_id_) elements_.back().id = decoded_string(s, n);
    end();
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    // Keys two deep are those of an element that is an object.
    if (depth_ == 2) {
      after_key_ = stream_.Tell();
      key_is_id_ = n == 2 && s[0] == 'i' && s[1] == 'd';
      if (members_) elements_.back().members.push_back(JsonListMember{std::string(s, n), {}, {}});
    }
    return true;
  }
  bool StartObject() { return open(JsonShape::object); }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(JsonShape::array); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool too_deep() const { return too_deep_; }
  bool not_array() const { return not_array_; }
  std::vector<JsonListElement> take() { return std::move(elements_); }

 private:
  friend class ScalarsAlike<ListSpans>;
  bool scalar() {
    if (!begin(JsonShape::scalar)) return false;
    end();
    return true;
  }
  bool open(JsonShape shape) {
    if (!begin(shape)) return false;
    if (++depth_ - base_ > limit_) return (too_deep_ = true, false);
    return true;
  }
  bool close() {
    --depth_;
    end();
    return true;
  }

  // A value starts at the current depth (the reader has taken its first character, or all
  // of it for a scalar).
  bool begin(JsonShape shape) {
    if (depth_ == 0) {
      if (shape != JsonShape::array) return (not_array_ = true, false);
      after_ = stream_.Tell();  // just past '['
    } else if (depth_ == 1) {
      in_object_ = shape == JsonShape::object;
      elements_.push_back(JsonListElement{});
      elements_.back().object = in_object_;
      start_ = skip(after_);
    } else if (depth_ == 2 && in_object_) {
      if (key_is_id_) elements_.back().id.reset();  // only a string id counts
      if (members_) {
        JsonListMember& m = elements_.back().members.back();
        m.shape = shape;
        value_start_ = skip(after_key_);
      }
    }
    return true;
  }
  // A value ends where the reader stands.
  void end() {
    if (depth_ == 1) {
      after_ = stream_.Tell();
      elements_.back().text = text_.substr(start_, after_ - start_);
    } else if (depth_ == 2 && in_object_ && members_) {
      elements_.back().members.back().text =
          text_.substr(value_start_, stream_.Tell() - value_start_);
    }
  }
  // Past the blanks and the ',' or ':' before a value.
  std::size_t skip(std::size_t at) const {
    while (at < text_.size()) {
      char c = text_[at];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != ',' && c != ':') break;
      ++at;
    }
    return at;
  }

  std::string_view text_;
  const rapidjson::MemoryStream& stream_;
  bool members_;
  std::size_t base_;
  std::size_t depth_;
  std::size_t limit_;
  std::size_t after_ = 0;  // past the last element (or the '[')
  std::size_t start_ = 0;  // where the current element starts
  std::size_t after_key_ = 0;
  std::size_t value_start_ = 0;
  bool in_object_ = false;
  bool key_is_id_ = false;
  bool too_deep_ = false;
  bool not_array_ = false;
  std::vector<JsonListElement> elements_;
};

Result<JsonList> scan(std::string_view text, bool single, bool members, std::size_t limit) {
  for (ReadableCopy read(text);;) {
    rapidjson::MemoryStream stream(read.text().data(), read.text().size());
    ListSpans spans(text, stream, single, members, limit);
    rapidjson::Reader reader;
    // Numbers are kept as written; the text was checked when it was taken in.
    constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag;
    JsonList list;
    if (auto parsed = reader.Parse<kFlags>(stream, spans); parsed.IsError()) {
      if (read.retry(parsed.Code())) continue;
      if (spans.not_array()) return list;
      if (spans.too_deep()) return Error{"nested deeper than " + std::to_string(limit) + " levels"};
      return Error{"not valid JSON"};
    }
    // The reader takes a NUL for the end: anything after one is left unread.
    if (stream.Tell() != text.size()) return Error{"not valid JSON"};
    list.array = true;
    list.elements = spans.take();
    return list;
  }
}

// A stored value: valid JSON, within the depth limit (checked when it was taken in). Only
// the list's own structure and its elements' members are read; what lies deeper is skipped
// by its brackets and quotes without being decoded. Text that is not what a stored value
// must be stops the scan (never a read past the end) and is left to the checked scan.
class StoredList {
 public:
  StoredList(std::string_view text, bool members) : t_(text), members_(members) {}

  std::optional<JsonList> scan() {
    JsonList list;
    std::size_t at = blank(0);
    if (ch(at) != '[') return at < t_.size() ? std::optional(list) : std::nullopt;
    list.array = true;
    at = blank(at + 1);
    if (ch(at) == ']') return end(at + 1, std::move(list));
    while (!bad_) {
      JsonListElement& e = list.elements.emplace_back();
      std::size_t start = at;
      at = ch(at) == '{' ? object(e, at) : value(at);
      e.text = t_.substr(start, at - start);
      at = blank(at);
      if (ch(at) == ']') return end(at + 1, std::move(list));
      if (ch(at) != ',') break;
      at = blank(at + 1);
    }
    return std::nullopt;
  }

 private:
  char ch(std::size_t at) const { return at < t_.size() ? t_[at] : '\0'; }
  std::optional<JsonList> end(std::size_t at, JsonList list) const {
    if (bad_ || blank(at) != t_.size()) return std::nullopt;
    return list;
  }
  std::size_t fail() {
    bad_ = true;
    return t_.size();
  }
  std::size_t blank(std::size_t at) const {
    for (char c = ch(at); c == ' ' || c == '\n' || c == '\r' || c == '\t'; c = ch(++at)) {
    }
    return at;
  }
  // Past the string that opens at `at`: its closing quote is the first one not escaped.
  std::size_t string(std::size_t at) {
    const char* base = t_.data();
    for (std::size_t from = at + 1; from < t_.size();) {
      const void* q = std::memchr(base + from, '"', t_.size() - from);
      if (!q) break;
      std::size_t quote = static_cast<const char*>(q) - base;
      std::size_t slashes = 0;
      while (base[quote - 1 - slashes] == '\\') ++slashes;  // stops at the opening quote
      if (slashes % 2 == 0) return quote + 1;
      from = quote + 1;
    }
    return fail();
  }
  // Past the value that starts at `at`.
  std::size_t value(std::size_t at) {
    char c = ch(at);
    if (c == '"') return string(at);
    if (c != '{' && c != '[') {
      std::size_t start = at;
      for (c = ch(at); c != '\0' && !std::strchr(",]} \n\r\t", c); c = ch(++at)) {
      }
      return at > start ? at : fail();
    }
    std::size_t depth = 0;
    while (at < t_.size()) {
      c = t_[at];
      if (c == '"') {
        at = string(at);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return at + 1;
      }
      ++at;
    }
    return fail();
  }
  // A string's value: as written unless it holds an escape, which the reader decodes (a lone
  // surrogate as U+FFFD, as the checked scan reads it).
  static std::string decoded(std::string_view quoted) {
    std::string_view inner = quoted.substr(1, quoted.size() - 2);
    if (inner.find('\\') == std::string_view::npos) return std::string(inner);
    struct Take : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Take> {
      std::string out;
      bool String(const char* s, rapidjson::SizeType n, bool) {
        out.assign(s, n);
        return true;
      }
    } take;
    const std::string readable = replace_lone_surrogates(quoted);
    rapidjson::MemoryStream stream(readable.data(), readable.size());
    rapidjson::Reader().Parse(stream, take);
    return take.out;
  }
  // Past the object element that opens at `at`, its members and id recorded.
  std::size_t object(JsonListElement& e, std::size_t at) {
    e.object = true;
    at = blank(at + 1);
    if (ch(at) == '}') return at + 1;
    while (!bad_) {
      if (ch(at) != '"') break;
      std::size_t key_end = string(at);
      std::string key = decoded(t_.substr(at, key_end - at));
      at = blank(key_end);
      if (ch(at) != ':') break;
      at = blank(at + 1);
      std::size_t end = value(at);
      if (bad_) break;
      std::string_view text = t_.substr(at, end - at);
      char c = text.front();
      if (key == "id") {
        // Only a string id counts, and the last one written.
        if (c == '"') {
          e.id = decoded(text);
        } else {
          e.id.reset();
        }
      }
      if (members_) {
        auto shape = c == '{' ? JsonShape::object : c == '[' ? JsonShape::array : JsonShape::scalar;
        e.members.push_back(JsonListMember{std::move(key), text, shape});
      }
      at = blank(end);
      if (ch(at) == '}') return at + 1;
      if (ch(at) != ',') break;
      at = blank(at + 1);
    }
    return fail();
  }

  std::string_view t_;
  bool members_;
  bool bad_ = false;
};

// After the list's '[' or after an element (which never ends in '[').
void append_element(std::string& out, std::string_view text) {
  if (out.back() != '[') out += ',';
  out += text;
}

}  // namespace

Result<JsonList> scan_json_list(std::string_view text, bool members, std::size_t limit) {
  return scan(text, false, members, limit);
}

std::optional<JsonList> skim_stored_json_list(std::string_view text, bool members) {
  return StoredList(text, members).scan();
}

Result<JsonList> scan_stored_json_list(std::string_view text, bool members) {
  if (auto list = skim_stored_json_list(text, members)) return std::move(*list);
  return scan(text, false, members, kMaxJsonDepth);
}

Result<JsonListElement> scan_json_element(std::string_view text, bool members, std::size_t limit) {
  auto scanned = scan(text, true, members, limit);
  if (!scanned) return scanned.error();
  if (scanned.value().elements.size() != 1) return Error{"not valid JSON"};
  return std::move(scanned.value().elements.front());
}

void append_list_view(std::string& out, const JsonList& list, const JsonKeySet& omit) {
  std::size_t size = 2;
  for (const auto& element : list.elements) size += element.text.size() + 1;
  out.reserve(out.size() + size);
  out += '[';
  bool first = true;
  for (const auto& element : list.elements) {
    if (!first) out += ',';
    first = false;
    // Copied as written, but for the values left out.
    const char* from = element.text.data();
    for (const auto& m : element.members) {
      if (m.shape == JsonShape::scalar || !omit.contains(m.key)) continue;
      out.append(from, m.text.data());
      out += m.shape == JsonShape::object ? "{}" : "[]";
      from = m.text.data() + m.text.size();
    }
    out.append(from, element.text.data() + element.text.size());
  }
  out += ']';
}

void append_list_find(std::string& out, const JsonList& list, std::string_view id) {
  out += '[';
  for (const auto& element : list.elements) {
    if (element.object && element.id == id) append_element(out, element.text);
  }
  out += ']';
}

void append_list_put(std::string& out, const JsonList& list, std::string_view entry,
                     std::string_view id) {
  std::size_t size = entry.size() + 2;
  for (const auto& element : list.elements) size += element.text.size() + 1;
  out.reserve(out.size() + size);
  out += '[';
  out += entry;
  for (const auto& element : list.elements) {
    if (!(element.object && element.id == id)) append_element(out, element.text);
  }
  out += ']';
}

}  // namespace shell
