#!/usr/bin/env bash
# The README's first command: installs what the build needs, builds
# everything into ./build and runs the demo job there. Only build/ is
# written, so the checkout is left as it was, and every run starts the
# demo board from the same ROM.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends \
  cmake g++ ninja-build libgtest-dev libbenchmark-dev go-md2man

cmake -S . -B build -G Ninja
cmake --build build -j"$(nproc)"

# The demo board keeps its ROM in build/data/boards/demo.rom between calls;
# its backup has a name of its own, which a run two in the same second
# would otherwise share, and which no other flash's backup can have.
cd build
cp data/images/sample-7a10.rom data/boards/demo.rom
rm -f data/boards/demo-backup.rom
./vrxflash detect --sim data/boards/demo.board
./vrxflash flash --yes --backup data/boards/demo-backup.rom --sim data/boards/demo.board \
  data/images/sample-7a10-v2.rom
./vrxflash info --sim data/boards/demo.board data/images/sample-7a10-v2.rom
