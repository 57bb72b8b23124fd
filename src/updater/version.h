#pragma once
// Which of two semantic versions is newer, by the precedence rules of semantic versioning:
// numbers first, then a pre-release ranks below its release; build metadata never counts.

#include "lib/app_context.h"

namespace app::updater {

// Negative when a < b, zero when they rank equal, positive when a > b.
int compare_versions(const SemVer& a, const SemVer& b);

inline bool is_newer(const SemVer& candidate, const SemVer& current) {
  return compare_versions(candidate, current) > 0;
}

}  // namespace app::updater
