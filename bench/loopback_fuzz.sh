#!/usr/bin/env bash
# Fuzzes the loopback listener's request-line and query reading with libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, and prints how many inputs it ran.
#   bash bench/loopback_fuzz.sh               # one million executions
#   bash bench/loopback_fuzz.sh --runs N
#   bash bench/loopback_fuzz.sh --seconds S   # what CI runs on every change
set -euo pipefail
cd "$(dirname "$0")/.."
limit=(-runs=1000000)
case "${1:-}" in
  --runs) limit=(-runs="$2") ;;
  --seconds) limit=(-max_total_time="$2") ;;
  "") ;;
  *) echo "usage: $0 [--runs N | --seconds S]" >&2; exit 2 ;;
esac

out=build/fuzz
mkdir -p "$out"
bin="$out/loopback_fuzz"
sources=(tests/fuzz/loopback_fuzz.cpp src/auth/loopback_http.cpp src/lib/utf8.cpp)
if [ ! -x "$bin" ] || [ -n "$(find "${sources[@]}" src/auth/loopback_http.h src/lib/utf8.h \
  src/shell/result.h -newer "$bin")" ]; then
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -Isrc "${sources[@]}" -o "$bin"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
seed=0
for line in 'GET /callback?state=S&code=4%2F0Ab+c HTTP/1.1\r\n' \
  'GET /callback?state=S&error=access_denied HTTP/1.1\r\n' 'GET /favicon.ico HTTP/1.1\r\n' \
  'GET /callback?code=&state=S HTTP/1.1\r\n' 'POST /callback?state=%53&code=x%zz\n'; do
  printf '%b' "$line" >"$work/corpus/seed$((seed++))"
done

log="$work/log"
if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$bin" "${limit[@]}" \
  -dict=tests/fuzz/loopback.dict -max_len=16384 -print_final_stats=1 \
  -artifact_prefix="$out/" "$work/corpus" >"$log" 2>&1; then
  cat "$log" >&2
  echo "loopback fuzz: FAILED (crash or sanitizer report; the input is under $out/)" >&2
  exit 1
fi
if grep -q 'runtime error\|ERROR: AddressSanitizer' "$log"; then
  cat "$log" >&2
  exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
echo "loopback fuzz: $runs executions in ${secs:-?} s, no crash, no sanitizer report"
