#pragma once
// For RapidJSON reader handlers that follow only where values begin and end: every scalar is
// alike to them, and each callback of one goes to the handler's `scalar()`.

#include <rapidjson/reader.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// The reader refuses some JSON all the same: a number beyond the range of a double (1e309,
// four hundred digits) and a lone surrogate escape ("\ud83d" without its other half, what
// JSON.stringify writes for half an emoji). Both are kept as written. After such a refusal
// the reader reads a copy of the text in which each number is written as blanks and a final
// 0, and each lone surrogate escape as "\ufffd": the same length, everything in the same
// place, valid exactly when the text is; spans are still cut from the text itself. Any
// thread.
class ReadableCopy {
 public:
  explicit ReadableCopy(std::string_view text) : read_(text) {}
  // What the reader reads now: the text, or its copy.
  std::string_view text() const { return read_; }
  // After the reader refused text() with `code`: whether a copy was made to read again.
  bool retry(rapidjson::ParseErrorCode code);

 private:
  std::string_view read_;
  std::string copy_;
  bool numbers_ = false;
  bool surrogates_ = false;
};

// The copy's numbers alone.
std::string numbers_as_zeros(std::string_view text);

// A key or string as the reader decoded it from the text or its copy. A lone low surrogate
// escape ("\udc00") passes the reader, which writes it as three bytes that are not UTF-8;
// it is made U+FFFD, as a lone high one is in the copy. Any thread.
std::string decoded_string(const char* s, std::size_t length);

template <class Handler>
class ScalarsAlike {
 public:
  bool Null() { return self().scalar(); }
  bool Bool(bool) { return self().scalar(); }
  bool Int(int) { return self().scalar(); }
  bool Uint(unsigned) { return self().scalar(); }
  bool Int64(std::int64_t) { return self().scalar(); }
  bool Uint64(std::uint64_t) { return self().scalar(); }
  bool Double(double) { return self().scalar(); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return self().scalar(); }
  bool String(const char*, rapidjson::SizeType, bool) { return self().scalar(); }

 private:
  Handler& self() { return static_cast<Handler&>(*this); }
};

}  // namespace shell
