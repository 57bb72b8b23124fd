#pragma once

#include <string_view>

namespace shell {

// Whether the main frame may go to `uri`: only pages of the application's own origin
// (e.g. "mentaro://localhost") load in the window. Any thread.
bool is_own_origin(std::string_view uri, std::string_view origin);

// The path of an own-origin URI without query or fragment ("/" when empty).
std::string_view uri_path(std::string_view uri, std::string_view origin);

}  // namespace shell
