#pragma once

#include <string>

#include "shell/result.h"

namespace app {

// Hands `uri` to the desktop's default handler for its scheme, as one argument (no shell
// is involved). Failure: the opener's own text. Any thread.
shell::Result<void> open_uri(const std::string& uri);

}  // namespace app
