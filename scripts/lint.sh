#!/usr/bin/env bash
# Fails on unformatted code or lint errors. `bash scripts/lint.sh --fix` formats in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t native < <(git ls-files '*.cpp' '*.h' '*.cc')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${native[@]}"
  npx prettier --write --log-level warn .
  npx eslint --fix .
else
  clang-format --dry-run --Werror "${native[@]}"
  npx prettier --check --log-level warn .
  npx eslint .
fi
