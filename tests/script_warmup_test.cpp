// The script engine's warm-up switch is set for the page's process unless the user set it.
#include "shell/script_warmup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "env_guard.h"

using shell::kJitThreshold;
using shell::kJitThresholdVariable;

TEST(ScriptWarmup, SetWhenTheUserSetNothingAndKeptOtherwise) {
  EnvGuard env(kJitThresholdVariable);
  shell::choose_script_warmup();
  EXPECT_EQ(env.current(), kJitThreshold);

  for (const char* user : {"500", "", "0"}) {
    setenv(kJitThresholdVariable, user, 1);
    shell::choose_script_warmup();
    EXPECT_EQ(env.current(), user);
  }
}
