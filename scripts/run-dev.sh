#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the development build (offline demo mode) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec ./build/mentaro "$@"
