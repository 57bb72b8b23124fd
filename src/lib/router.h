#pragma once

#include "shell/shell.h"

namespace app {

// The handler of the page's own commands. Main thread.
bool dispatch_command(shell::CommandCall& call);

// Whether a call comes from where the program's own commands may be called: the window
// `main` showing a page of the application's own origin.
bool trusted_sender(const shell::CommandCall& call);

}  // namespace app
