/*
 * Maps each failure kind to a stable code and builds error texts headed by that code.
 * Operating-system errors go through kind_of_errno, so a caller that holds only an errno still
 * gets the right code.
 */
#include "updater/failure.h"

#include <cerrno>
#include <cstring>

namespace app::updater {

std::string_view failure_code(FailureKind kind) {
  switch (kind) {
    case FailureKind::Network:
      return "UPDATE_DOWNLOAD_FAILED";
    case FailureKind::Signature:
      return "UPDATE_SIGNATURE_INVALID";
    case FailureKind::NotFound:
      return "UPDATE_NOT_FOUND";
    case FailureKind::NoPermission:
      return "UPDATE_NO_PERMISSION";
    case FailureKind::DiskFull:
      return "UPDATE_DISK_FULL";
    case FailureKind::Install:
      // Install has no return of its own. It breaks to the shared fallback below, which also
      // catches any value outside the listed enumerators.
      break;
  }
  return "UPDATE_INSTALL_FAILED";
}

shell::Error failure(FailureKind kind, std::string_view text) {
  return shell::Error{std::string(failure_code(kind)) + ": " + std::string(text)};
}

FailureKind kind_of_errno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return FailureKind::NoPermission;
    case ENOSPC:
    case EDQUOT:
      return FailureKind::DiskFull;
    default:
      return FailureKind::Install;
  }
}

shell::Error os_failure(std::string_view text, int err) {
  return failure(kind_of_errno(err), std::string(text) + ": " + std::strerror(err));
}

}  // namespace app::updater
