#pragma once
// The application icon compiled into the program (generated at build time): PNG images
// of the sizes a window icon needs.

#include <cstdint>
#include <span>
#include <vector>

namespace app {

std::vector<std::span<const std::uint8_t>> embedded_icons();

}  // namespace app
