#include "shell/json_members.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <optional>

#include "shell/json_spans.h"

namespace shell {

namespace {

// Follows the parse only at the top level: where each member's value starts and ends.
class MemberSpans : public ScalarsAlike<MemberSpans> {
 public:
  MemberSpans(std::string_view text, const rapidjson::MemoryStream& stream, std::size_t limit,
              bool collect)
      : text_(text), stream_(stream), limit_(limit), collect_(collect) {}

  bool StartObject() { return open(true); }
  bool Key(const char* key, rapidjson::SizeType length, bool) {
    if (depth_ == 1 && collect_) {
      members_.push_back(JsonMember{decoded_string(key, length), {}});
      start_ = stream_.Tell();  // just past the key's closing quote
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(false); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  bool too_deep() const { return too_deep_; }
  bool not_object() const { return not_object_; }
  std::vector<JsonMember> take() { return std::move(members_); }

 private:
  friend class ScalarsAlike<MemberSpans>;
  bool scalar() {
    if (depth_ == 0 && collect_) return (not_object_ = true, false);
    if (depth_ == 1) end_member();
    return true;
  }
  bool open(bool object) {
    if (depth_ == 0 && collect_ && !object) return (not_object_ = true, false);
    if (++depth_ > limit_) return (too_deep_ = true, false);
    return true;
  }
  bool close() {
    --depth_;
    if (depth_ == 1) end_member();
    return true;
  }
  // The value runs from after the key's ':' to where the parse stands now.
  void end_member() {
    if (!collect_) return;
    std::size_t from = start_;
    while (from < text_.size() &&
           (text_[from] == ' ' || text_[from] == '\t' || text_[from] == '\n' ||
            text_[from] == '\r' || text_[from] == ':')) {
      ++from;
    }
    members_.back().text = text_.substr(from, stream_.Tell() - from);
  }

  std::string_view text_;
  const rapidjson::MemoryStream& stream_;
  std::size_t limit_;
  bool collect_;
  std::size_t depth_ = 0;
  std::size_t start_ = 0;
  bool too_deep_ = false;
  bool not_object_ = false;
  std::vector<JsonMember> members_;
};

Result<std::vector<JsonMember>> parse(std::string_view text, std::size_t limit, bool collect) {
  // The reader stops at a NUL as at the end; a raw NUL is never part of valid JSON.
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return Error{"not valid JSON"};
  for (ReadableCopy read(text);;) {
    rapidjson::MemoryStream stream(read.text().data(), read.text().size());
    MemberSpans spans(text, stream, limit, collect);
    rapidjson::Reader reader;
    // Numbers are kept as written: a value is checked here, never converted.
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    auto parsed = reader.Parse<kFlags>(stream, spans);
    if (!parsed.IsError()) return spans.take();
    if (read.retry(parsed.Code())) continue;
    if (spans.too_deep()) return Error{"nested deeper than " + std::to_string(limit) + " levels"};
    if (spans.not_object()) return Error{"not an object"};
    return Error{"not valid JSON"};
  }
}

}  // namespace

Result<std::vector<JsonMember>> json_object_members(std::string_view text, std::size_t limit) {
  return parse(text, limit, true);
}

Result<void> check_json_text(std::string_view text, std::size_t limit) {
  auto checked = parse(text, limit, false);
  if (!checked) return checked.error();
  return {};
}

}  // namespace shell
