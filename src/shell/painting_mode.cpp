/*
 * Turns CPU painting on for the web engine when no GPU render node is found, leaving any value the
 * user set alone.
 */
#include "shell/painting_mode.h"

#include <cstdlib>
#include <system_error>

namespace shell {

bool has_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dri_dir, ec);
  // A missing folder or a non-folder holds no node; any other opening error counts as one.
  if (ec) return ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // An error partway through the listing also counts as a node.
    if (ec) return true;
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return static_cast<bool>(ec);  // a listing cut short: as if one was there
}

std::optional<std::string> cpu_painting_value(const std::filesystem::path& dri_dir,
                                              const char* user_value) {
  // A found node also gives nothing, so the engine keeps its default.
  if (user_value || has_render_node(dri_dir)) return std::nullopt;
  return "1";
}

void choose_painting_mode(const std::filesystem::path& dri_dir) {
  if (auto value = cpu_painting_value(dri_dir, std::getenv(kCpuPaintingVariable))) {
    setenv(kCpuPaintingVariable, value->c_str(), 0);  // never over a value set meanwhile
  }
}

}  // namespace shell
