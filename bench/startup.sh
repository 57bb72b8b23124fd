#!/usr/bin/env bash
# Start-up benchmark: builds the program and the bench tools, then prints
#   1. time to first content, against a bare WebKitGTK window (the platform's floor), in the
#      same painting mode: both on the engine's default path, and both painting on the CPU;
#   2. the program's size (its page is embedded in it);
#   3. memory (PSS) of each process tree shortly after the first content, the web
#      process's beside the floor's.
# It measures and prints only; nothing here passes or fails.
#
# Environment: BUILD_DIR (default build), RUNS (9), WARMUP (1), SETTLE (seconds, 2),
# START (signed-in: a teacher with a stored sign-in and profile, whose start shows the shell;
# or fresh: no sign-in, the start shows the sign-in screen), DUMP_DIR (keep each detected
# first frame as a PPM picture there), SERIES_DIR (also record every distinct frame of one
# start of each program, up to a second after its first content, as PNG pictures there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${BUILD_DIR:-$root/build}")
runs=${RUNS:-9}
warmup=${WARMUP:-1}
settle=${SETTLE:-2}
start=${START:-signed-in}
case "$start" in
  signed-in | fresh) ;;
  *) echo "startup.sh: START is signed-in or fresh, not '$start'" >&2; exit 2 ;;
esac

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
# Each target sets the painting switch itself; nothing from the caller's environment leaks in.
unset WEBKIT_SKIA_ENABLE_CPU_RENDERING

# A teacher's usual start: signed in earlier (the token in the settings file, as where the
# credential store is missing) with a profile, so the first content is the shell with the
# history page. The one-time data move is done, as on every start after the first.
if [ "$start" = signed-in ]; then
  mkdir -p "$XDG_DATA_HOME/vn.norvane.mentaro"
  cat >"$XDG_DATA_HOME/vn.norvane.mentaro/settings.json" <<'JSON'
{
  "account.user": {"id": "demo", "email": "lan@example.vn", "fullName": "Nguyễn Thị Lan",
                   "plan": "demo", "hasPassword": true, "hasGoogle": false},
  "account.refreshToken": "demo-refresh",
  "storage.legacyOwner": "demo",
  "storage.legacyDone": true,
  "acct:demo:teacherProfile": {"schoolName": "THPT Chu Văn An", "department": "Tổ Toán – Tin",
                               "fullName": "Nguyễn Thị Lan", "grades": [12], "subject": "Toan",
                               "bookSeries": "KNTT", "educationDept": "", "place": "",
                               "updatedAt": "2026-12-01T08:00:00.000Z"}
}
JSON
fi
echo "  start: $start ($([ "$start" = signed-in ] && echo "first content: the shell" || echo "first content: the sign-in screen"))"
echo

# 1 and 3: one tool measures every target the same way, under one fresh X server without
# a window manager; -br gives a black root so an unpainted window reads as blank. The four
# targets run interleaved: each program in both painting modes, the switch set the same way
# for both (0 is the engine's default path, which here is its GPU path on software GL).
dump_args=()
if [ -n "${DUMP_DIR:-}" ]; then
  mkdir -p "$DUMP_DIR"
  dump_args=(--dump "$(realpath "$DUMP_DIR")")
fi
program="$build/mentaro"
floor="$build/bench/minimal_webview"
xvfb() { xvfb-run -a -s "-screen 0 1920x1080x24 -br -nolisten tcp" "$@"; }
xvfb "$build/bench/first_render" --runs "$runs" --warmup "$warmup" --settle "$settle" \
  "${dump_args[@]}" \
  mentaro-default="$program" minimal-default="$floor" \
  mentaro-cpu="$program" minimal-cpu="$floor" \
  --env mentaro-default WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 \
  --env minimal-default WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 \
  --env mentaro-cpu WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 \
  --env minimal-cpu WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 \
  --ratio mentaro-default/minimal-default --ratio mentaro-cpu/minimal-cpu \
  --ratio mentaro-cpu/minimal-default |
  sed -e 's#^\(  ratio mentaro-default/.*\)$#\1   (same mode)#' \
      -e 's#^\(  ratio mentaro-cpu/minimal-cpu.*\)$#\1   (same mode)#' \
      -e 's#^\(  ratio mentaro-cpu/minimal-default.*\)$#\1   (the program as it paints here / the default floor)#'

# The painting mode the program picks by itself on this machine (switch not set).
echo
if [ -e /dev/dri ] && ls /dev/dri | grep -q '^renderD'; then gpu="a GPU render node"; else gpu="no GPU render node"; fi
own=$(xvfb "$build/bench/first_render" --runs 1 --warmup 0 --settle 0.5 mentaro="$program" |
      awk '$1 == "mentaro" && $2 != "total" { print $2; exit }')
echo "Painting the program chooses by itself here ($gpu): ${own:-unknown}"

if [ -n "${SERIES_DIR:-}" ]; then
  # The first moments of one start of each, as the program paints on this machine.
  mkdir -p "$SERIES_DIR"
  echo
  echo "Frames of one start (every distinct frame until 1 s after the first content)"
  xvfb "$build/bench/first_render" --series "$(realpath "$SERIES_DIR")" --warmup 1 \
    mentaro="$program" minimal="$floor" | sed 's/^/  /'
fi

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
