#pragma once
// For RapidJSON reader handlers that follow only where values begin and end: every scalar is
// alike to them, and each callback of one goes to the handler's `scalar()`.

#include <rapidjson/reader.h>

#include <cstdint>

namespace shell {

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
