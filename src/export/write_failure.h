#pragma once
// Why a Word document could not be written, in the teacher's words: what went wrong and what
// to do about it. Platform-free; any thread; it may look at the file's folder.

#include <filesystem>
#include <string>

namespace app {

// The reason for the operating-system error `err` met while writing `file`. A missing
// entry is told apart: the folder has gone, or the drive refused a character of the name.
std::string write_failure_reason(int err, const std::filesystem::path& file);

}  // namespace app
