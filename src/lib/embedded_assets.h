#pragma once
// The page's files compiled into the program (generated at build time).

#include <map>
#include <span>
#include <string>
#include <vector>

#include "shell/assets.h"

namespace app {

std::span<const shell::EmbeddedAsset> embedded_assets();
std::vector<std::string> embedded_script_hashes();
std::map<std::string, std::vector<std::string>> embedded_html_hashes();

}  // namespace app
