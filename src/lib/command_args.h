#pragma once
// Reading a native command's arguments from the page's JSON object. A missing member or
// one of the wrong type throws ArgError with the text the page receives.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace app {

struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ArgReader {
 public:
  ArgReader(std::string command, const shell::Json& args)
      : command_(std::move(command)), args_(args) {}

  std::string string(const char* key) const;
  // Absent and null both read as nothing.
  std::optional<std::string> optional_string(const char* key) const;
  std::uint64_t u64(const char* key) const;
  // At most `max_length` bytes; a longer array fails before any element is read.
  std::vector<std::uint8_t> bytes(const char* key,
                                  std::size_t max_length = static_cast<std::size_t>(-1)) const;
  // An array of strings.
  std::vector<std::string> strings(const char* key) const;
  // Any JSON value, null included; only absence fails.
  const shell::Json& value(const char* key) const;
  // An object member; absent and null both read as nothing.
  const shell::Json* optional_object(const char* key) const;
  // Absent and null both read as false.
  bool optional_bool(const char* key) const;

 private:
  const shell::Json& required(const char* key) const;
  [[noreturn]] void mismatch(const char* key, const std::string& description) const;

  std::string command_;
  const shell::Json& args_;
};

// How the JSON reader names a value in its mismatch texts, e.g. `string "5"`.
std::string describe_json(const shell::Json& value);

}  // namespace app
