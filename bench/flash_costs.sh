#!/bin/sh
# The figures of bench/README.md that vrxflash itself gives, on a copy of
# the ST M25P10 sample board with `timing none` and `clock virtual`:
# - instructions (callgrind, whole process) of `vrxflash flash --yes --quiet
#   --no-backup` of images of 16, 32, 64 and 127.5 KiB, every byte of the
#   part different from the image, and the line fitted through them (fixed
#   instructions + instructions per byte);
# - instructions of `vrxflash detect` on the part holding the 127.5 KiB image;
# - peak resident set of the 127.5 KiB flash, run without valgrind: the
#   median of 9 runs (where the loader places the code moves it by a few
#   hundred KiB from run to run), and of `vrxflash --version` for the floor.
# Deterministic but for the resident set. Usage: bench/flash_costs.sh [BUILD_DIR]
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
vrxflash=$(find "$build_dir" -name vrxflash -type f | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/data/VRXVBIOS.CFG" "$work/"

# image.rom of BLOCKS x 512 bytes (the sample's header, a varied pattern, a
# fixed checksum) and part.rom, the complement of every byte of the image
# and erased past it, so that the flash writes the image's pages alone.
make_pair() {
  python3 - "$source_dir/data/images/sample-7a10.rom" "$work" "$1" <<'PY'
import sys
sample = open(sys.argv[1], "rb").read()
blocks = int(sys.argv[3])
length = blocks * 512
image = bytearray(sample[:0x200]) + bytearray((i * 13 + (i >> 8)) & 0xFF for i in range(0x200, length))
image[2] = blocks
image[-1] = 0
image[-1] = (-sum(image)) & 0xFF
part = bytes(b ^ 0xFF for b in image) + b"\xff" * (0x20000 - length)
open(sys.argv[2] + "/image.rom", "wb").write(image)
open(sys.argv[2] + "/part.rom", "wb").write(part)
PY
}
sed -e 's|^rom .*|rom part.rom|' -e 's|^timing .*|timing none|' -e 's|^clock .*|clock virtual|' \
    "$source_dir/data/boards/st-m25p10.board" > "$work/st.board"

instructions() {
  out="$work/callgrind.out"
  VRXVBIOS_HOME="$work" valgrind --tool=callgrind --callgrind-out-file="$out" "$vrxflash" "$@" \
      > "$work/stdout" 2> "$work/stderr" || { cat "$work/stdout" "$work/stderr"; exit 1; }
  grep -E '^(summary|totals):' "$out" | head -n 1 | awk '{ print $2 }'
}

cd "$work"
: > "$work/points"
for blocks in 32 64 128 255; do
  make_pair $blocks
  n=$(instructions flash --yes --quiet --no-backup --sim "$work/st.board" "$work/image.rom")
  echo "$((blocks * 512)) $n" >> "$work/points"
  printf 'flash %6d bytes: %d instructions (%.1f M)\n' $((blocks * 512)) "$n" "$(echo "$n / 1000000" | bc -l)"
done
python3 - "$work/points" <<'PY'
import sys
pts = [tuple(map(float, l.split())) for l in open(sys.argv[1])]
n = len(pts); sx = sum(x for x, _ in pts); sy = sum(y for _, y in pts)
sxx = sum(x * x for x, _ in pts); sxy = sum(x * y for x, y in pts)
slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); fixed = (sy - slope * sx) / n
print("fit: %.2f M fixed + %.1f per byte" % (fixed / 1e6, slope))
PY

# The part now holds the 127.5 KiB image (the board does not persist, so
# the detect sees it only if the ROM file does): detect on it.
make_pair 255
cp "$work/image.rom" "$work/part.rom"
n=$(instructions detect --quiet --sim "$work/st.board")
printf 'detect: %d instructions (%.1f M)\n' "$n" "$(echo "$n / 1000000" | bc -l)"

# The median peak resident set of 9 runs of the command.
median_rss() {
  : > "$work/rss_all"
  for run in 1 2 3 4 5 6 7 8 9; do
    cp "$work/part0.rom" "$work/part.rom"
    VRXVBIOS_HOME="$work" /usr/bin/time -f '%M' -o "$work/rss" "$@" > /dev/null
    cat "$work/rss" >> "$work/rss_all"
  done
  sort -n "$work/rss_all" | sed -n 5p
}

make_pair 255
cp "$work/part.rom" "$work/part0.rom"
rss=$(median_rss "$vrxflash" flash --yes --quiet --no-backup --sim "$work/st.board" "$work/image.rom")
floor=$(median_rss "$vrxflash" --version)
printf 'peak RSS of the 127.5 KiB flash: %d KiB (%.2f MiB), median of 9\n' "$rss" \
    "$(echo "$rss / 1024" | bc -l)"
printf 'peak RSS of vrxflash --version: %d KiB, median of 9\n' "$floor"
