#pragma once
// For RapidJSON reader handlers that follow only where values begin and end: every scalar is
// alike to them, and each callback of one goes to the handler's `scalar()`.

#include <rapidjson/reader.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace shell {

// The reader refuses a number beyond the range of a double (1e309, four hundred digits),
// which is JSON all the same and is kept as written. After such a refusal the text is read
// again as this copy of `text`, each number written as blanks and a final 0: the same
// length, the same places, valid exactly when `text` is; spans are still cut from `text`.
// Any thread.
std::string numbers_as_zeros(std::string_view text);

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
