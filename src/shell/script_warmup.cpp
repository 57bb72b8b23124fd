#include "shell/script_warmup.h"

#include <cstdlib>

namespace shell {

void choose_script_warmup() {
  setenv(kJitThresholdVariable, kJitThreshold, 0);  // 0: a value already there stays
}

}  // namespace shell
