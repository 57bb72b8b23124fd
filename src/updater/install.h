#pragma once
// The Linux install step: the verified new program replaces the installed executable in one
// rename, so the file is either the old program or the new one, never a part of either.

#include <filesystem>

#include "shell/result.h"
#include "updater/minisign.h"

namespace app::updater {

// Whether this account can replace `target` the way `install_program` does: a regular file
// in a folder it may write. Cheap (no file is written); any thread.
bool can_replace_program(const std::filesystem::path& target);

// Writes `update` beside `target` (same folder, so the rename is atomic), gives it the
// target's permission bits, and renames it over `target`. On any failure the target is left
// as it was and the temporary file is removed; the failure text is headed by its kind
// (failure.h).
shell::Result<void> install_program(const std::filesystem::path& target,
                                    const VerifiedBytes& update);

}  // namespace app::updater
