#!/usr/bin/env bash
# Start-up benchmark: builds the program and the bench tools, then prints
#   1. time to first render, against a bare WebKitGTK window (the platform's floor),
#   2. the program's size (its page is embedded in it),
#   3. memory (PSS) of its process tree shortly after the first render.
# It measures and prints only; nothing here passes or fails.
#
# Environment: BUILD_DIR (default build), RUNS (7), WARMUP (1), SETTLE (seconds, 2),
# DUMP_DIR (keep each detected first frame as a PPM picture there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$root/build}")
runs=${RUNS:-7}
warmup=${WARMUP:-1}
settle=${SETTLE:-2}

log=$(mktemp)
tmp=$(mktemp -d)
trap 'rm -rf "$log" "$tmp"' EXIT
if ! { cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=ON &&
       ninja -C "$build" mentaro first_render minimal_webview; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "startup.sh: build failed" >&2
  exit 1
fi

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
echo "Tavira AI start-up benchmark"
build_type=$(cache_value CMAKE_BUILD_TYPE)
echo "  build: ${build_type:-RelWithDebInfo (project default)}, MENTARO_RELEASE=$(cache_value MENTARO_RELEASE);" \
     "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo

# The programs keep their data in folders of this run, never the user's: a Tavira AI already
# running on the user's folder would otherwise be handed the start.
export XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus"

# 1 and 3: one tool measures both programs the same way, under one fresh X server without
# a window manager; -br gives a black root so an unpainted window reads as blank.
dump_args=()
if [ -n "${DUMP_DIR:-}" ]; then
  mkdir -p "$DUMP_DIR"
  dump_args=(--dump "$(realpath "$DUMP_DIR")")
fi
xvfb-run -a -s "-screen 0 1920x1080x24 -br -nolisten tcp" \
  "$build/bench/first_render" --runs "$runs" --warmup "$warmup" --settle "$settle" \
  "${dump_args[@]}" mentaro="$build/mentaro" minimal="$build/bench/minimal_webview" \
  | sed 's/^\(  ratio .*\)$/\1   (target <= 1.3)/'

# 2: the executable carries the page, so its size is the program's size with its assets.
strip -o "$tmp/mentaro" "$build/mentaro"
size_line() {
  local bytes
  bytes=$(stat -c %s "$2")
  awk -v n="$1" -v b="$bytes" 'BEGIN { printf "  %-26s %10d bytes  %6.2f MB  %6.2f MiB\n", n, b, b / 1e6, b / 1048576 }'
}
echo
echo "Size (target <= 8 MB stripped)"
size_line "mentaro, stripped" "$tmp/mentaro"
size_line "mentaro, as built" "$build/mentaro"
if [ -f "$build/gen/assets.bin" ]; then
  size_line "  of which page (packed)" "$build/gen/assets.bin"
fi
