#!/usr/bin/env bash
# Runs every test: native (GoogleTest under CTest), page units (Vitest), browser flows
# (headless Chromium) and flows in the real program window, under one virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

if [ -z "${MENTARO_IN_XVFB:-}" ]; then
  export MENTARO_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi

status=0
echo "== format and lint"
bash scripts/lint.sh || status=1
echo "== native tests"
(cd build && ctest --output-on-failure) || status=1
echo "== page tests"
npx tsc --noEmit -p tsconfig.json || status=1
npx vitest run || status=1
echo "== browser flows"
npx vitest run --config vitest.e2e.config.ts || status=1
echo "== program window flows"
npx vitest run --config vitest.native.config.ts || status=1
exit $status
