/*
 * Typed readers over a borrowed JSON argument object. Each one either returns the value or throws
 * ArgError through mismatch, whose text names the key, the command and the value found. Required
 * readers go through required, which fails only on absence; optional readers treat absent and null
 * alike. The reader keeps a reference to the JSON, so that object must outlive it.
 */
#include "lib/command_args.h"

#include "shell/arg_text.h"

namespace app {

std::string describe_json(const shell::Json& v) { return shell::describe_json(v); }

// Returns a reference into args_, valid as long as the caller's JSON lives.
const shell::Json& ArgReader::required(const char* key) const {
  auto it = args_.find(key);
  if (it == args_.end()) {
    throw ArgError(shell::missing_key_text(command_, key));
  }
  return *it;
}

void ArgReader::mismatch(const char* key, const std::string& description) const {
  throw ArgError(shell::mismatch_text(key, command_, description));
}

std::string ArgReader::string(const char* key) const {
  const shell::Json& v = required(key);
  if (!v.is_string()) mismatch(key, "invalid type: " + describe_json(v) + ", expected a string");
  return v.get<std::string>();
}

std::optional<std::string> ArgReader::optional_string(const char* key) const {
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    mismatch(key, "invalid type: " + describe_json(*it) + ", expected a string or null");
  }
  return it->get<std::string>();
}

// Accepts a non-negative integer whether the JSON holds it as unsigned or signed. 5 passes; -3 is
// reported as an invalid value; 2.5 or "5" are reported as an invalid type.
std::uint64_t ArgReader::u64(const char* key) const {
  const shell::Json& v = required(key);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    mismatch(key, "invalid value: " + describe_json(v) + ", expected an unsigned integer");
  }
  mismatch(key, "invalid type: " + describe_json(v) + ", expected an unsigned integer");
}

std::vector<std::uint8_t> ArgReader::bytes(const char* key, std::size_t max_length) const {
  const shell::Json& v = required(key);
  if (!v.is_array()) {
    mismatch(key, "invalid type: " + describe_json(v) + ", expected a sequence of bytes");
  }
  // The length is checked before any element is looked at. With max_length 10, an array of 11
  // fails here whatever its contents.
  if (v.size() > max_length) {
    mismatch(key, "invalid length " + std::to_string(v.size()) + ", expected at most " +
                      std::to_string(max_length) + " bytes");
  }
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const shell::Json& b = v[i];
    bool is_integer = b.is_number_integer();  // signed or unsigned
    // Each element must be an integer from 0 to 255. 256 and -1 give "invalid value", 1.5 or "a"
    // give "invalid type", and the text carries the element's index.
    bool in_range = b.is_number_unsigned()
                        ? b.get<std::uint64_t>() <= 255
                        : is_integer && b.get<std::int64_t>() >= 0 && b.get<std::int64_t>() <= 255;
    if (!in_range) {
      mismatch(key, std::string(is_integer ? "invalid value: " : "invalid type: ") +
                        describe_json(b) + " at index " + std::to_string(i) +
                        ", expected a byte from 0 to 255");
    }
    // Reading as unsigned is sound here because the range check above has already excluded
    // negative values.
    out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return out;
}

// Stops at the first element that is not a string and reports its index; nothing is returned
// partially.
std::vector<std::string> ArgReader::strings(const char* key) const {
  const shell::Json& v = required(key);
  if (!v.is_array()) mismatch(key, "invalid type: " + describe_json(v) + ", expected a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_string()) {
      mismatch(key, "invalid type: " + describe_json(v[i]) + " at index " + std::to_string(i) +
                        ", expected a string");
    }
    out.push_back(v[i].get<std::string>());
  }
  return out;
}

const shell::Json& ArgReader::value(const char* key) const { return required(key); }

// The pointer refers into args_ and stays valid only while the caller's JSON lives.
const shell::Json* ArgReader::optional_object(const char* key) const {
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return nullptr;
  if (!it->is_object()) {
    mismatch(key, "invalid type: " + describe_json(*it) + ", expected a map");
  }
  return &*it;
}

// Reads a true flag only from an explicit boolean; a number or a string fails rather than being
// converted.
bool ArgReader::optional_bool(const char* key) const {
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return false;
  if (!it->is_boolean()) {
    mismatch(key, "invalid type: " + describe_json(*it) + ", expected a boolean or null");
  }
  return it->get<bool>();
}

}  // namespace app
