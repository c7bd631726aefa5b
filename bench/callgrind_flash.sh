#!/bin/sh
# The instruction count of one full flash under callgrind: a 127.5 KiB image
# programmed with `vrxflash flash --yes --quiet --no-backup` onto a copy of
# the ST M25P10 sample board with `timing none` and `clock virtual`, every
# byte of the part different from the image. Deterministic, so the figure
# holds on any machine. Usage: bench/callgrind_flash.sh [BUILD_DIR]
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
vrxflash=$(find "$build_dir" -name vrxflash -type f | head -n 1)
work=$(mktemp -d)
[ -n "${KEEP_CALLGRIND:-}" ] || trap 'rm -rf "$work"' EXIT

# The image: the sample's header and PCI data, a varied pattern, the length
# byte 255 and a fixed checksum; the part holds the complement of every byte.
python3 - "$source_dir/data/images/sample-7a10.rom" "$work" <<'PY'
import sys
sample = open(sys.argv[1], "rb").read()
length = 255 * 512
image = bytearray(sample[:0x200]) + bytearray((i * 13 + (i >> 8)) & 0xFF for i in range(0x200, length))
image[2] = 255
image[-1] = 0
image[-1] = (-sum(image)) & 0xFF
open(sys.argv[2] + "/image.rom", "wb").write(image)
open(sys.argv[2] + "/part.rom", "wb").write(bytes(b ^ 0xFF for b in image))
PY
sed -e 's|^rom .*|rom part.rom|' -e 's|^timing .*|timing none|' -e 's|^clock .*|clock virtual|' \
    "$source_dir/data/boards/st-m25p10.board" > "$work/st.board"
cp "$source_dir/data/VRXVBIOS.CFG" "$work/"

cd "$work"
VRXVBIOS_HOME="$work" valgrind --tool=callgrind --callgrind-out-file="$work/out" \
    "$vrxflash" flash --yes --quiet --no-backup --sim "$work/st.board" "$work/image.rom" \
    > "$work/stdout" 2> "$work/stderr" || { cat "$work/stdout" "$work/stderr"; exit 1; }
cat "$work/stdout"
grep -E '^(summary|totals):' "$work/out" | head -n 1 | awk '{ printf "instructions: %d (%.1f M)\n", $2, $2 / 1e6 }'
