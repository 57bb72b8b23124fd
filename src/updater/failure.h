#pragma once
// Why a download or an install failed, as a stable code at the head of the failure text
// ("UPDATE_DISK_FULL: không ghi được …"). The page chooses its sentence by the code alone;
// the rest of the text is for the log and may name any path or server text.

#include <string>
#include <string_view>

#include "shell/result.h"

namespace app::updater {

enum class FailureKind {
  Network,       // the server could not be reached, answered badly, or the transfer stalled
  Signature,     // the signature was refused
  NotFound,      // no such update or download to work on
  NoPermission,  // a folder or file this account may not write
  DiskFull,      // no space left (or the quota is used up)
  Install,       // any other failure on this machine
};

// The code of `kind`, e.g. "UPDATE_SIGNATURE_INVALID".
std::string_view failure_code(FailureKind kind);

// `text` headed by the code of `kind`.
shell::Error failure(FailureKind kind, std::string_view text);

// The kind of an operating-system error number: permission, a full disk, or another failure.
FailureKind kind_of_errno(int err);

// `text`, a colon and the system's text for `err`, headed by the code of its kind.
shell::Error os_failure(std::string_view text, int err);

}  // namespace app::updater
