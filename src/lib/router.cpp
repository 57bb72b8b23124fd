#include "lib/router.h"

namespace app {

bool dispatch_command(shell::CommandCall&) { return false; }

}  // namespace app
