#!/usr/bin/env bash
# scripts/install-deps.sh against the Node.js versions a machine may have: a stand-in `node`
# on PATH, every Debian package taken as installed, and an `npm` that only notes its call.
set -uo pipefail
script=${1:?usage: install_deps_node_test.sh <install-deps.sh>}
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
cat >"$fake/dpkg-query" <<'SH'
#!/bin/sh
printf 'install ok installed'
SH
cat >"$fake/apt-get" <<'SH'
#!/bin/sh
echo "apt-get must not run here" >&2
exit 99
SH
cat >"$fake/npm" <<'SH'
#!/bin/sh
echo "npm $*" >>"$FAKE_DIR/npm-calls"
SH
cat >"$fake/node" <<'SH'
#!/bin/sh
[ -n "$FAKE_NODE_VERSION" ] || exit 127
[ "$1" = --version ] && echo "$FAKE_NODE_VERSION"
SH
chmod +x "$fake"/*

failures=0
# version, expected status ("" stands for no working node)
while read -r version expected; do
  [ "$version" = none ] && version=""
  out=$(FAKE_DIR=$fake FAKE_NODE_VERSION=$version PATH="$fake:$PATH" bash "$script" 2>&1)
  status=$?
  if [ "$status" != "$expected" ]; then
    echo "FAIL ${version:-no node}: status $status, expected $expected: $out"
    failures=$((failures + 1))
  elif [ "$expected" = 1 ] &&
    ! grep -q "Found ${version:+Node.js }${version:-no Node.js};.*Install Node.js 22 LTS" <<<"$out"; then
    echo "FAIL ${version:-no node}: the refusal does not say what was found and what to install: $out"
    failures=$((failures + 1))
  else
    echo "ok   ${version:-no node}: $status"
  fi
done <<'CASES'
v18.19.0 1
v20.18.1 1
v20.19.0 0
v20.20.2 0
v21.7.3 1
v22.11.0 1
v22.12.0 0
v24.1.0 0
none 1
CASES
exit $((failures > 0))
