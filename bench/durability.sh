#!/usr/bin/env bash
# Durability run: the page writes settings in a loop while the program is killed with SIGKILL
# at random moments, KILLS times (default 200). After every kill the settings file must parse
# and hold at least the last write the page saw acknowledged. Prints the counts; exits 1 when
# any kill lost an acknowledged write or left a file that does not parse.
#
# Environment: KILLS (200), MAX_DELAY_MS (1500, the longest wait before a kill), BUILD_DIR,
# DRAFTS (0: the number of stored drafts, made by the page's save code, that every kill must
# leave whole; 200 is a school year, about 20 MB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ ! -x "${BUILD_DIR:-build}/mentaro" ]; then bash scripts/build.sh; fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
exec npx vitest run --config bench/vitest.durability.config.ts --reporter=dot --silent=false
