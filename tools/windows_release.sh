#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows release archives on Linux with Debian's mingw-w64:
# build-win64/vrxvbios-<version>-win64.zip and
# build-win32/vrxvbios-<version>-win32.zip (docs/windows.md). Installs the
# cross tools first when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || ! command -v i686-w64-mingw32-g++-posix >/dev/null ||
   ! command -v cmark-gfm >/dev/null || [ ! -d /usr/src/googletest ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends cmake ninja-build mingw-w64 g++-mingw-w64-x86-64-posix \
    g++-mingw-w64-i686-posix binutils-mingw-w64 googletest cmark-gfm
fi

for arch in x86_64:win64 i686:win32; do
  dir="build-${arch#*:}"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-${arch%%:*}.cmake"
  cmake --build "$dir" -j"$(nproc)"
  (cd "$dir" && cpack -G ZIP)
done
