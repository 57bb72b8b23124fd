#!/usr/bin/env bash
# Builds the program (page included) into build/. MENTARO_RELEASE=1 makes a release build.
set -euo pipefail
cd "$(dirname "$0")/.."
release=OFF
[ "${MENTARO_RELEASE:-0}" = "1" ] && release=ON
cmake -S . -B build -G Ninja -DMENTARO_RELEASE="$release" -DBUILD_TESTING=ON >/dev/null
cmake --build build
