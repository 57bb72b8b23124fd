/*
 * Builds the English error texts for a missing or ill-typed command argument, and a short
 * description of a JSON value to put inside them. Each function only joins strings and checks
 * nothing about its input.
 */
#include "shell/arg_text.h"

namespace shell {

std::string missing_key_text(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string mismatch_text(std::string_view key, std::string_view command,
                          std::string_view description) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(description);
}

std::string describe_json(const nlohmann::json& v) {
  using Json = nlohmann::json;
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean ") + (v.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer " + v.dump();
    case Json::value_t::number_float:
      return "floating point " + v.dump();
    case Json::value_t::string: {
      std::string s = v.get<std::string>();
      // The cut is at 40 bytes, not characters, so a multi-byte UTF-8 character can be split; the
      // replace handler in the dump below turns such bytes into U+FFFD instead of throwing.
      if (s.size() > 40) s = s.substr(0, 40) + "…";
      return "string " + Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unsupported value";
  }
}

}  // namespace shell
