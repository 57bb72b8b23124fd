#pragma once

#include <memory>
#include <vector>

#include "shell/shell.h"
#include "updater/updater_plugin.h"

namespace app {

// The shell's plug-ins, in the order the shell initialises them: key-value store,
// native dialogs, opener, updater, process, and the resource table's closer.
std::vector<std::unique_ptr<shell::Plugin>> make_plugins(
    updater::UpdaterOptions updater = updater::configured_updater());

}  // namespace app
