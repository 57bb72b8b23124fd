#pragma once
// The shell's texts for missing or ill-typed command arguments, shared by the shell's own
// commands and the program's argument reader.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace shell {

// "command <command> missing required key <key>".
std::string missing_key_text(std::string_view command, std::string_view key);

// "invalid args `<key>` for command `<command>`: <description>".
std::string mismatch_text(std::string_view key, std::string_view command,
                          std::string_view description);

// How the JSON reader names a value in its mismatch texts, e.g. `string "5"`; long texts
// are cut.
std::string describe_json(const nlohmann::json& value);

}  // namespace shell
