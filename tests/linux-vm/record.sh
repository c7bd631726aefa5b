#!/usr/bin/env bash
# Recordings of detect, save, verify and info taken inside the real-kernel
# guest on the emulated display device, for tests/replay to replay on the
# host with no QEMU:
#
#   tests/linux-vm/record.sh [BUILD_DIR]     (default: build)
#
# run.sh fetches the kernels and makes the guest's archives (it stops there
# with VRX_VM_PREPARE_ONLY=1); one boot of the cloud kernel then runs
# guest_record.sh in the place of the checks, and what it prints is written
# to tests/replay/data/guest/: NAME.rec, the recording, and NAME.out,
# NAME.err and NAME.status, what vrxflash said there and its exit status.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$repo/build}")"
work="$build/linux-vm"
out="$repo/tests/replay/data/guest"

VRX_VM_PREPARE_ONLY=1 "$here/run.sh" "$build"
cloud="$(ls -d "$work"/kernels/linux-image-*-cloud-amd64 | head -n 1)"

# An archive appended to an initramfs replaces the files it holds: here the
# checks, by the recording script.
root="$(mktemp -d "$work/record-root.XXXXXX")"
mkdir -p "$root/vrx"
cp "$here/guest_record.sh" "$root/vrx/guest_checks.sh"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$work/record-extra.cpio.gz"
rm -rf "$root"
cat "$work/cloud.cpio.gz" "$work/record-extra.cpio.gz" > "$work/record.cpio.gz"

log="$work/record.log"
timeout 240 qemu-system-x86_64 -machine q35 -accel tcg -m 512 -nographic \
  -nic none -vga none -no-reboot \
  -device "secondary-vga,romsize=131072,romfile=$repo/data/images/sample-7a10.rom" \
  -kernel "$(echo "$cloud"/boot/vmlinuz-*)" -initrd "$work/record.cpio.gz" \
  -append "console=ttyS0 quiet loglevel=1 panic=-1 vrxvm=record vrxmodules=" \
  < /dev/null 2>&1 | tr -d '\r' > "$log" || true

mkdir -p "$out"
files=0
for name in detect save verify info; do
  for part in rec out err status; do
    sed -n "/^BEGIN $name.$part\$/,/^END $name.$part\$/p" "$log" | sed '1d;$d' |
      base64 -d > "$out/$name.$part"
    files=$((files + 1))
  done
  [ -s "$out/$name.rec" ] || { echo "record: no recording of $name; the log: $log" >&2; exit 1; }
done
echo "record: $files files in $out"
ls -l "$out"
