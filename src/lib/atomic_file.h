#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "shell/result.h"

namespace app {

// Replaces `file` with `contents` so that a reader sees the old file or the new one,
// never a part: a temporary file beside it, fsync, rename, fsync of the folder. The file
// gets mode 0600; missing folders are made with 0700.
shell::Result<void> write_file_atomically(const std::filesystem::path& file,
                                          std::string_view contents);
// The same with the contents in parts, written one after the other: a large file is not
// first gathered into one buffer.
shell::Result<void> write_file_atomically(const std::filesystem::path& file,
                                          std::span<const std::string_view> parts);

// Makes `dir` and its missing parents with mode 0700.
shell::Result<void> make_private_dirs(const std::filesystem::path& dir);

}  // namespace app
