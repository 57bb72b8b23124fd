#pragma once
// The native process from its entry point to its end.

#include "lib/app_context.h"
#include "shell/shell.h"

namespace app {

// Process entry point; never returns.
[[noreturn]] void app_main(int argc, char** argv);

// Assembles the shell, builds the context on its own thread, builds and runs the
// application. Never returns: the event loop ends the process (0), a start-up failure
// ends it with 101. Main thread.
[[noreturn]] void run();

// The shell's setup step: nothing to do.
shell::Result<void> setup_app(shell::App& app);

// Body of the context thread.
AppContext context_thread_main();

// Run events are handed to a log facade whose sink is never installed: nothing is written.
void log_run_event(shell::App& app, const shell::RunEvent& event);

}  // namespace app
