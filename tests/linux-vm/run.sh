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
  cp "$images"/*.rom "$long" "$root/vrx/images/"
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
# Option ROMs of the boots beside the sample image: a blank one, and an image
# followed by data up to 128 KiB (what a whole-part save must keep).
rom="$images/sample-7a10.rom"
other="$images/sample-7a10-v2.rom"
blank="$work/blank.rom"
long="$work/image-and-data.rom"
head -c 65536 /dev/zero | tr '\0' '\377' > "$blank"
{ cat "$rom"; awk 'BEGIN { for (i = 0; i < 81920; i++) printf "%c", (i * 7 + 3) % 251 + 1 }'; } \
  > "$long"
[ "$(stat -c %s "$long")" -eq 131072 ] || { echo "linux-vm: $long is not 128 KiB" >&2; exit 1; }

make_initramfs "$cloud" "$work/cloud.cpio.gz"
make_initramfs "$standard" "$work/standard.cpio.gz" bochs ahci
# record.sh takes the kernels and archives alone and boots on its own.
[ "${VRX_VM_PREPARE_ONLY:-}" = 1 ] && exit 0

# The boots, one a line: NAME | KERNEL | MODULES | QEMU DEVICES | KERNEL OPTIONS.
# NAME is the guest's vrxvm= (its case in guest_checks.sh) and names the
# log; KERNEL is cloud or standard; MODULES are the ones the case loads
# (the initramfs holds those of every case). A QEMU device without a
# romfile gets the sample image. A host_check_NAME function, when there
# is one, judges what QEMU recorded of the boot once it is over.
# The 48 KiB image makes a 64 KiB ROM BAR unless romsize asks for more.
# secondary-vga's register BAR reads all ones where the adapter keeps its
# fast-write bit; qxl's reads 0 there, so a flash gets past that test. VGA
# as the only display device is the boot display device, whose ROM line
# in sysfs is the kernel's shadow of the legacy video ROM.
boots=(
  "plain | cloud | | secondary-vga,romsize=131072 |"
  "lockdown | cloud | | secondary-vga,romsize=131072 | lockdown=integrity"
  "bochs | standard | bochs | secondary-vga |"
  "neighbour | standard | ahci | secondary-vga |"
  "flash | cloud | | qxl,romsize=131072 |"
  "bootvga | cloud | | VGA |"
  "bootvga_relaxed | cloud | | VGA | iomem=relaxed"
  "bootvga_ahci | standard | ahci | VGA |"
  "longbar | cloud | | VGA,romsize=262144,romfile=$long |"
  "two | cloud | | secondary-vga,romfile=$other secondary-vga |"
  "blank | cloud | | secondary-vga,romfile=$blank |"
  "kills | cloud | | VGA |"
)

trim() { local v="$1"; v="${v#"${v%%[![:space:]]*}"}"; echo "${v%"${v##*[![:space:]]}"}"; }

# boot NAME KERNEL MODULES DEVICES OPTIONS
boot() {
  local name="$1" tree initramfs devices=() device
  case "$2" in
    cloud) tree="$cloud"; initramfs="$work/cloud.cpio.gz" ;;
    standard) tree="$standard"; initramfs="$work/standard.cpio.gz" ;;
  esac
  for device in $4; do
    [[ "$device" == *romfile=* ]] || device="$device,romfile=$rom"
    devices+=(-device "$device")
  done
  rm -f "$work/$name.trace"
  timeout "$boot_timeout" qemu-system-x86_64 -machine q35 -accel tcg -m 512 -nographic \
    -nic none -vga none -no-reboot "${devices[@]}" \
    -trace "enable=pci_update_mappings_*,file=$work/$name.trace" \
    -kernel "$(echo "$tree"/boot/vmlinuz-*)" -initrd "$initramfs" \
    -append "console=ttyS0 quiet loglevel=1 panic=-1 vrxvm=$name vrxmodules=$3 $5" \
    < /dev/null 2>&1 | tr -d '\r' > "$work/$name.log" || true
}

# The blank ROM's BAR is mapped only where the kernel placed it: every
# mapping QEMU made of the device's ROM BAR (BAR 6) is at the address the
# guest read before its first call ("# rom bar of 0000:00:01.0: 0x...").
host_check_blank() {
  local named slot kernel mappings elsewhere
  named="$(sed -n 's/^# rom bar of 0000:\([0-9a-f:.]*\): 0x\([0-9a-f]*\)$/\1 \2/p' \
           "$work/blank.log")"
  read -r slot kernel <<< "$named"
  if [ -z "$kernel" ]; then
    echo "FAIL - the guest named the blank ROM's BAR and its address"
    return 1
  fi
  kernel="$(printf '0x%x' "$((16#$kernel & 16#fffff800))")"
  mappings="$(grep -E "^pci_update_mappings_add .* $slot 6," "$work/blank.trace" || true)"
  elsewhere="$(echo "$mappings" | grep -v " $slot 6,$kernel+" || true)"
  if [ -n "$mappings" ] && [ -z "$elsewhere" ]; then
    echo "ok - the blank ROM's BAR was mapped only at the kernel's address $kernel" \
      "($(echo "$mappings" | wc -l) mappings)"
  else
    echo "FAIL - the blank ROM's BAR was mapped elsewhere than the kernel's $kernel:"
    echo "$elsewhere" | sort | uniq -c | sed 's/^/#   /'
    return 1
  fi
}

# VRXVM_BOOTS=NAME,NAME runs only those boots.
started=$SECONDS
names=()
for row in "${boots[@]}"; do
  IFS='|' read -r name kernel modules devices options <<< "$row"
  name="$(trim "$name")"
  if [ -n "${VRXVM_BOOTS:-}" ] && [[ ",$VRXVM_BOOTS," != *",$name,"* ]]; then continue; fi
  names+=("$name")
  boot "$name" "$(trim "$kernel")" "$(trim "$modules")" "$(trim "$devices")" "$(trim "$options")" &
done
wait

status=0
for name in "${names[@]}"; do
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
  if declare -F "host_check_$name" >/dev/null && ! "host_check_$name"; then status=1; fi
done
echo "linux-vm: ${#names[@]} boots in $((SECONDS - started)) s"
exit "$status"
