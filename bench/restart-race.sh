#!/usr/bin/env bash
# Restart race: the program's restart fails again and again (its file is gone) for
# SECONDS_RACED seconds (60) while LOOPS loops (6) start the program on the same data folder,
# on a session bus of the run's own. Prints the counts; exits 1 when a start did not hand
# over to the running program, or when that program does not own its bus name at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ ! -x build/mentaro-test ] || [ ! -x build/tests/bus_name_holder ]; then bash scripts/build.sh; fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
exec npx vitest run --config bench/vitest.restart-race.config.ts --silent=false
