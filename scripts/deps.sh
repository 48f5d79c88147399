#!/usr/bin/env bash
# Installs what the build needs on a fresh Debian machine, only when missing.
set -euo pipefail
pkgs=(cmake g++ clang make pkg-config libsqlite3-dev libace-dev libgtest-dev libgmock-dev
  libpq-dev postgresql)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
