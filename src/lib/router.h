#pragma once

#include "shell/shell.h"

namespace app {

// The handler of the page's own commands. Main thread.
bool dispatch_command(shell::CommandCall& call);

}  // namespace app
