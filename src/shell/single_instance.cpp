/*
 * Names the running program per data folder and turns such a name into its object path.
 */
#include "shell/single_instance.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace shell {

std::string instance_name(const std::string& identifier, const std::string& data_dir) {
  const char* home = std::getenv("HOME");
  // Without HOME the usual folder becomes "/.local/share/<identifier>".
  std::string usual = std::string(home && home[0] ? home : "") + "/.local/share/" + identifier;
  if (data_dir.empty() || data_dir == usual) return identifier;
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : data_dir) {
    h ^= c;
    h *= 1099511628211ull;
  }
  // Sixteen hex digits and the terminating NUL.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
  return identifier + ".d" + digest;
}

std::string object_path(const std::string& name) {
  std::string path = "/" + name;
  for (char& c : path) {
    // Example: "a.b-c" gives "/a/b_c".
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

}  // namespace shell
