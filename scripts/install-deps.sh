#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 and fetches the page's packages.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build pkg-config g++ clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libbrotli-dev libsodium-dev libsecret-1-dev libcurl4-openssl-dev nlohmann-json3-dev rapidjson-dev
  libgtest-dev libx11-dev
  xvfb xauth chromium
  # credential store under a private session bus; loopback fuzzing; update signatures
  gnome-keyring dbus libsecret-tools clang libclang-rt-14-dev minisign openssl
  # a real reader for exported documents and the A4 preview's metric-compatible serif
  libreoffice-writer-nogui fonts-liberation2 poppler-utils unzip
  # LibreOffice imports Word equations only with its formula module
  libreoffice-math-nogui
  # keyboard input to native dialogs
  xdotool
  # the accessibility tree a screen reader reads, over AT-SPI
  at-spi2-core python3-gi gir1.2-atspi-2.0
  # saves onto FUSE mounts: a view of a folder that does not pass locks through, an exFAT stick
  bindfs exfat-fuse exfatprogs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's build tool (Vite 7) runs on Node.js ^20.19.0 || >=22.12.0; Debian 12's own
# nodejs package is 18.
node_version=$(node --version 2>/dev/null || true)
if ! [[ $node_version =~ ^v([0-9]+)\.([0-9]+)\. ]] ||
  ! (((BASH_REMATCH[1] == 20 && BASH_REMATCH[2] >= 19) ||
    (BASH_REMATCH[1] == 22 && BASH_REMATCH[2] >= 12) || BASH_REMATCH[1] > 22)); then
  echo "Found ${node_version:+Node.js }${node_version:-no Node.js}; the page's build tool" \
    "(Vite 7) needs Node.js ^20.19.0 or >=22.12.0. Install Node.js 22 LTS" \
    "(https://nodejs.org/en/download, or NodeSource's nodejs package for Debian), then run" \
    "this script again." >&2
  exit 1
fi
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
