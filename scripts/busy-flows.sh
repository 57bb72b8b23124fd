#!/usr/bin/env bash
# Runs the browser flows and the program-window flows while every core is kept busy by
# another job (one spinning process per core), N times, and prints how often each flow file
# passed. A flow that passes only on a quiet machine fails here. Not part of scripts/test.sh.
#
#   bash scripts/busy-flows.sh [-n RUNS] [-c CPUS] [-s browser|window|both] [FILE...]
#
#   -n RUNS   runs of each suite (default 3)
#   -c CPUS   the cores to load and to run the flows on, as taskset takes them
#             (e.g. 0-3 or 0,2,4-7; default: every core this shell may use)
#   -s SUITE  which flows to run (default both)
#   FILE...   only these flow files (as vitest filters them)
#
# Build first (scripts/build.sh). Logs and per-run results go to $BUSY_FLOWS_OUT (default a
# new folder in the system temp folder).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
cpus=$(taskset -cp $$ | sed 's/.*: //')
suite=both
while getopts 'n:c:s:h' opt; do
  case $opt in
    n) runs=$OPTARG ;;
    c) cpus=$OPTARG ;;
    s) suite=$OPTARG ;;
    *)
      sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
      exit 2
      ;;
  esac
done
shift $((OPTIND - 1))
case $suite in browser | window | both) ;; *)
  echo "unknown suite: $suite" >&2
  exit 2
  ;;
esac
[[ $runs =~ ^[1-9][0-9]*$ ]] || {
  echo "RUNS must be a positive number: $runs" >&2
  exit 2
}

[[ $cpus =~ ^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] || {
  echo "not a CPU list: $cpus" >&2
  exit 2
}
# The cores of the list, one a line.
expand_cpus() {
  local part
  for part in ${1//,/ }; do
    if [[ $part =~ ^([0-9]+)-([0-9]+)$ ]]; then
      seq "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    else
      echo "$part"
    fi
  done
}
mapfile -t cores < <(expand_cpus "$cpus")

out=${BUSY_FLOWS_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/busy-flows.XXXXXX")}
mkdir -p "$out"

spinners=()
stop_spinners() {
  local pid
  for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${spinners[@]}"; do wait "$pid" 2>/dev/null || true; done
  spinners=()
}
trap stop_spinners EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

for core in "${cores[@]}"; do
  # Dies with this script even if it is killed outright.
  taskset -c "$core" setpriv --pdeathsig KILL bash -c 'while :; do :; done' &
  spinners+=($!)
done
echo "== ${#spinners[@]} spinning processes on cores $cpus; flows on the same cores; logs in $out"

# One run of a suite under a virtual X server; its results as vitest's JSON report.
run_suite() {
  local name=$1 config=$2 run=$3
  shift 3
  local report="$out/$name-$run.json" log="$out/$name-$run.log"
  local started=$SECONDS status=0
  taskset -c "$cpus" xvfb-run -a -s '-screen 0 1920x1080x24' \
    npx vitest run --config "$config" --reporter=default --reporter=json \
    --outputFile.json="$report" "$@" >"$log" 2>&1 || status=$?
  echo "$name run $run: exit $status in $((SECONDS - started)) s ($(tail -n 40 "$log" |
    sed "s/\x1b\[[0-9;]*m//g" | grep -E "^ +Tests " | sed 's/^ *//' || echo 'no summary'))"
}

suites=()
[ "$suite" = window ] || suites+=(browser:vitest.e2e.config.ts)
[ "$suite" = browser ] || suites+=(window:vitest.native.config.ts)
for ((run = 1; run <= runs; run++)); do
  for entry in "${suites[@]}"; do
    run_suite "${entry%%:*}" "${entry#*:}" "$run" "$@"
  done
done
stop_spinners

# Per file: in how many runs every one of its tests passed, and which tests failed.
node - "$out" "$runs" "${suites[@]%%:*}" <<'EOF'
const { existsSync, readFileSync } = require('node:fs');
const { relative } = require('node:path');
const [out, runs, ...names] = process.argv.slice(2);
let allPassed = true;
for (const name of names) {
  const files = new Map();
  let reports = 0;
  for (let run = 1; run <= Number(runs); run++) {
    const file = `${out}/${name}-${run}.json`;
    if (!existsSync(file)) continue;
    reports += 1;
    for (const result of JSON.parse(readFileSync(file, 'utf8')).testResults) {
      const key = relative(process.cwd(), result.name);
      const entry = files.get(key) ?? { passed: 0, failed: new Map() };
      const failed = result.assertionResults.filter((t) => t.status === 'failed');
      if (result.status === 'passed' && failed.length === 0) entry.passed += 1;
      else if (failed.length === 0) entry.failed.set('(the file itself)', (entry.failed.get('(the file itself)') ?? 0) + 1);
      for (const t of failed) entry.failed.set(t.fullName, (entry.failed.get(t.fullName) ?? 0) + 1);
      files.set(key, entry);
    }
  }
  const passedRuns = [...files.values()].filter((e) => e.passed === reports).length;
  console.log(`\n== ${name} flows: ${reports} of ${runs} runs reported; ${passedRuns} of ${files.size} files passed in every run`);
  for (const [file, entry] of [...files].sort()) {
    console.log(`${String(entry.passed).padStart(3)}/${reports}  ${file}`);
    for (const [test, count] of entry.failed) console.log(`         failed ${count}×: ${test}`);
    if (entry.passed !== reports) allPassed = false;
  }
  if (reports < Number(runs)) allPassed = false;
}
process.exitCode = allPassed ? 0 : 1;
EOF
