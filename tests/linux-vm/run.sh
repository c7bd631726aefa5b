#!/usr/bin/env bash
# The Linux back end against a real kernel: boots Debian's kernels under
# QEMU (TCG, no KVM), with the sample image as the option ROM of an emulated
# display device, and runs the guest's checks in several boots at once.
#
#   tests/linux-vm/run.sh [BUILD_DIR]     (default: build)
#
# Needs qemu-system-x86, busybox-static and cpio, a built vrxflash and
# library in BUILD_DIR, and apt-get download for the two kernel packages
# (unpacked under BUILD_DIR/linux-vm, nothing installed). Exits non-zero
# when a boot's closing line is missing or shows a failure.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="$(realpath "${1:-$repo/build}")"
work="$build/linux-vm"
images="$repo/data/images"
boot_timeout=240

for tool in qemu-system-x86_64 busybox cpio dpkg-deb apt-get cc objcopy; do
  command -v "$tool" >/dev/null || { echo "linux-vm: $tool is missing" >&2; exit 1; }
done
[ -x "$build/vrxflash" ] || { echo "linux-vm: no $build/vrxflash; build first" >&2; exit 1; }
mkdir -p "$work"

# The cloud kernel boots fastest; the standard one has the bochs and ahci
# modules. Both are the versions the meta packages name today.
kernel_package() {  # meta package
  apt-cache depends "$1" | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n 1
}
fetch_kernel() {  # meta package; prints the unpacked tree
  local package tree
  package="$(kernel_package "$1")"
  tree="$work/kernels/$package"
  if [ ! -d "$tree/boot" ]; then
    mkdir -p "$work/kernels/download"
    (cd "$work/kernels/download" && apt-get download "$package" >/dev/null 2>&1)
    dpkg-deb -x "$work/kernels/download/${package}_"*.deb "$tree"
  fi
  echo "$tree"
}
cloud="$(fetch_kernel linux-image-cloud-amd64)"
standard="$(fetch_kernel linux-image-amd64)"

# A module's file (relative to the tree's module folder) after those of
# the modules it depends on, as its .modinfo section names them; the
# package carries no modules.dep.
module_order() {  # kernel tree, module name
  local modules file dep
  modules="$(echo "$1"/lib/modules/*)"
  file="$(find "$modules" -name "$2.ko" -o -name "${2//_/-}.ko" | head -n 1)"
  [ -n "$file" ] || { echo "linux-vm: no module $2 in $1" >&2; return 1; }
  for dep in $(objcopy -O binary --only-section=.modinfo "$file" /dev/stdout |
               tr '\0' '\n' | sed -n 's/^depends=//p' | tr ',' ' '); do
    module_order "$1" "$dep"
  done
  echo "${file#"$modules"/}"
}

# One initramfs per kernel: busybox, vrxflash with the library and what they
# link, the shim, the configuration and the images, and the modules.
make_initramfs() {  # kernel tree, output, modules...
  local tree="$1" output="$2" root lib m
  shift 2
  root="$(mktemp -d "$work/root.XXXXXX")"
  chmod 755 "$root"
  mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,vrx/bin,vrx/lib,vrx/images}
  cp /bin/busybox "$root/bin/busybox"
  cp "$here/guest_init.sh" "$root/init"
  cp "$here/guest_checks.sh" "$root/vrx/guest_checks.sh"
  chmod 755 "$root/init"
  cp "$build/vrxflash" "$root/vrx/bin/"
  cp "$repo/data/VRXVBIOS.CFG" "$root/vrx/"
  cp "$images"/*.rom "$root/vrx/images/"
  cc -shared -fPIC -O2 -Wall -o "$root/vrx/lib/vrx_vm_shim.so" "$here/device_id_shim.c" -ldl
  while read -r lib; do
    case "$lib" in
      */libvrxvbios*) cp -L "$lib" "$root/vrx/lib/$(basename "$lib")" ;;
      *) mkdir -p "$root$(dirname "$lib")"; cp -L "$lib" "$root$lib" ;;
    esac
  done < <(ldd "$build/vrxflash" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}')
  printf 'root:x:0:0::/:/bin/sh\nnobody:x:65534:65534::/tmp:/bin/sh\n' > "$root/etc/passwd"
  printf 'root:x:0:\nnogroup:x:65534:\n' > "$root/etc/group"
  mkdir -p "$root/modules"
  for name in "$@"; do
    for m in $(module_order "$tree" "$name" | awk '!seen[$0]++'); do
      mkdir -p "$root/lib/modules/$(dirname "$m")"
      cp "$tree"/lib/modules/*/"$m" "$root/lib/modules/$m"
      echo "$m" >> "$root/modules/$name.order"
    done
  done
  (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) > "$output"
  rm -rf "$root"
}
make_initramfs "$cloud" "$work/cloud.cpio.gz"
make_initramfs "$standard" "$work/standard.cpio.gz" bochs ahci
# record.sh takes the kernels and archives alone and boots on its own.
[ "${VRX_VM_PREPARE_ONLY:-}" = 1 ] && exit 0

# boot NAME KERNEL_TREE INITRAMFS MODULES DEVICE [KERNEL_OPTIONS]
# The case's name is the guest's vrxvm= and names the log. MODULES: the
# modules this case loads (the initramfs holds those of every case).
# DEVICE: the emulated adapter with its options; its option ROM is the
# sample image.
boot() {
  local name="$1" tree="$2" initramfs="$3" modules="$4" device="$5" options="${6:-}"
  timeout "$boot_timeout" qemu-system-x86_64 -machine q35 -accel tcg -m 512 -nographic \
    -nic none -vga none -no-reboot -device "$device,romfile=$images/sample-7a10.rom" \
    -kernel "$(echo "$tree"/boot/vmlinuz-*)" -initrd "$initramfs" \
    -append "console=ttyS0 quiet loglevel=1 panic=-1 vrxvm=$name vrxmodules=$modules $options" \
    < /dev/null 2>&1 | tr -d '\r' > "$work/$name.log" || true
}

# The 48 KiB image makes a 64 KiB ROM BAR unless romsize asks for more.
# secondary-vga's register BAR reads all ones where the adapter keeps its
# fast-write bit; qxl's reads 0 there, so a flash gets past that test.
cases=(plain lockdown bochs neighbour flash)
started=$SECONDS
boot plain "$cloud" "$work/cloud.cpio.gz" "" secondary-vga,romsize=131072 &
boot lockdown "$cloud" "$work/cloud.cpio.gz" "" secondary-vga,romsize=131072 lockdown=integrity &
boot bochs "$standard" "$work/standard.cpio.gz" bochs secondary-vga &
boot neighbour "$standard" "$work/standard.cpio.gz" ahci secondary-vga &
boot flash "$cloud" "$work/cloud.cpio.gz" "" qxl,romsize=131072 &
wait

status=0
for name in "${cases[@]}"; do
  log="$work/$name.log"
  echo "== $name"
  grep -E '^(ok - |FAIL - |KNOWN FAULT - |#|[0-9]+ passed, [0-9]+ failed$)' "$log" || true
  closing="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)"
  if [ -z "$closing" ]; then
    echo "linux-vm: $name: no closing line (the guest did not finish); its log: $log" >&2
    tail -n 20 "$log" >&2
    status=1
  elif [[ "$closing" != *" 0 failed" ]]; then
    status=1
  fi
done
echo "linux-vm: ${#cases[@]} boots in $((SECONDS - started)) s"
exit "$status"
