#pragma once
// Where the web engine paints. Without a GPU render node its GPU path runs on software GL,
// which costs far more per frame (and shader compilation at start) than painting on the CPU.

#include <filesystem>
#include <optional>
#include <string>

namespace shell {

// The engine's switch for painting on the CPU; its web processes inherit it from the
// program's environment.
inline constexpr char kCpuPaintingVariable[] = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether `dri_dir` holds a GPU render node ("renderD…"). A folder that does not exist holds
// none; one that cannot be read counts as holding one, so nothing changes on a guess.
bool has_render_node(const std::filesystem::path& dri_dir);

// The value to give the switch, or nothing to leave the environment as it is: "1" only when
// `dri_dir` holds no render node and the user has not set the switch (`user_value` null;
// any value the user set, even an empty one, is theirs).
std::optional<std::string> cpu_painting_value(const std::filesystem::path& dri_dir,
                                              const char* user_value);

// Applies cpu_painting_value to this process's environment. Call before the toolkit starts
// and while no other thread runs: the environment is not safe to change under other threads.
void choose_painting_mode(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace shell
