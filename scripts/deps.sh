#!/usr/bin/env bash
# Installs the Debian packages that building and testing plaintx need, when
# any is missing. As root it runs apt-get; otherwise it says what to run.
set -euo pipefail

# clang 14 builds with g++ 12's C++ library (libstdc++-12-dev); its
# sanitizers and libFuzzer are in libclang-rt-14-dev.
packages=(cmake ninja-build g++ clang libstdc++-12-dev libclang-rt-14-dev
          libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev
          libcli11-dev librapidcheck-dev pkg-config python3)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(tmux valgrind pandoc libreoffice-writer-nogui chromium poppler-utils
             fonts-liberation fonts-dejavu-core fonts-unifont)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  echo "plaintx needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
