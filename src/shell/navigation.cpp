/*
 * Keeps the window on the application's origin: a URI matches only when the origin is followed by
 * nothing or by a path, query or fragment.
 */
#include "shell/navigation.h"

namespace shell {

bool is_own_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  // "mentaro://localhost.evil" or "mentaro://localhost:1" are other origins.
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::string_view uri_path(std::string_view uri, std::string_view origin) {
  // Assumes `uri` passed is_own_origin.
  std::string_view rest = uri.substr(origin.size());
  auto end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  return rest.empty() ? std::string_view("/") : rest;
}

}  // namespace shell
