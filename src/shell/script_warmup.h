#pragma once
// When the web engine compiles the page's scripts to machine code. By default a function is
// compiled after about 33 calls; a start runs much of the page's code a few dozen to a few
// hundred times and then hardly again, and compiling all of it costs the start time on the
// page's thread and several MiB of the web process. With the threshold raised, code that runs
// long (Word export, formulas, the editor) is still compiled, a little later.

namespace shell {

// The engine's switch for how much a function runs before it is compiled (about 15 units a
// call, 1 a loop turn); its web processes inherit it from the program's environment.
inline constexpr char kJitThresholdVariable[] = "JSC_thresholdForJITAfterWarmUp";
inline constexpr char kJitThreshold[] = "12000";

// Sets the switch to kJitThreshold unless the user has set it (to any value, even empty).
// Call before the toolkit starts and while no other thread runs.
void choose_script_warmup();

}  // namespace shell
