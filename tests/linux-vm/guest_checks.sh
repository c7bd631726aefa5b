# The checks of one boot, run by guest_init.sh as root inside the guest:
#   sh guest_checks.sh CASE
# The emulated adapter is a display-class device; vrxflash runs with the
# identity shim preloaded, so that the library takes it for the sample
# adapter (with_strap: also its ROM-type strap). Configuration space is
# read back here with busybox, which the shim does not touch.
images=/vrx/images
rom="$images/sample-7a10.rom"
other="$images/sample-7a10-v2.rom"
export VRXVBIOS_HOME=/vrx
export LD_LIBRARY_PATH=/vrx/lib
passed=0
failed=0
changed=""

# The display-class devices in address order; the adapter is the first,
# unless a case picks another (use_adapter).
displays=""
for d in /sys/bus/pci/devices/*; do
  case "$(cat "$d/class")" in 0x03*) displays="$displays $d" ;; esac
done
use_adapter() {  # SYSFS_FOLDER
  device="$1"
  address=$(basename "$device")
  export VRX_VM_CONFIG="/sys/bus/pci/devices/$address/config"
}
device=""
for d in $displays; do use_adapter "$d"; break; done
export VRX_VM_ID="1E5A:7A10"

ok() { passed=$((passed + 1)); echo "ok - $*"; }
bad() { failed=$((failed + 1)); echo "FAIL - $*"; }
check() {  # NAME COMMAND...
  local name="$1"
  shift
  if "$@"; then ok "$name"; else bad "$name"; show; fi
}
show() { echo "$out" | sed 's/^/#   /'; echo "#   (exit status $rc)"; }

# Command register and ROM base register of every display device, as the
# kernel reads them.
config_state() {
  local d
  for d in $displays; do
    hexdump -s 4 -n 2 -e '1/2 "%04x"' "$d/config"
    hexdump -s 48 -n 4 -e '1/4 " %08x "' "$d/config"
  done
}

# vrxflash ARGS...: output in $out, exit status in $rc. A call that leaves
# the command or ROM base register changed is remembered.
vrx_as() {  # USER ARGS...
  local user="$1" before after
  shift
  before=$(config_state)
  if [ "$user" = root ]; then
    out=$(LD_PRELOAD=/vrx/lib/vrx_vm_shim.so /vrx/bin/vrxflash -q "$@" 2>&1)
    rc=$?
  else
    out=$(su -s /bin/sh "$user" -c \
      "cd /tmp && LD_PRELOAD=/vrx/lib/vrx_vm_shim.so /vrx/bin/vrxflash -q $*" 2>&1)
    rc=$?
  fi
  after=$(config_state)
  [ "$before" = "$after" ] || [ -n "${repairs:-}" ] || changed="$changed
#   vrxflash $*: $before -> $after"
}
vrx() { vrx_as root "$@"; }

says() { echo "$out" | grep -qF -- "$1"; }
says_not() { ! says "$1"; }
exits() { [ "$rc" -eq "$1" ]; }

sysfs_rom() {  # FILE: the kernel's copy of the option ROM
  echo 1 > "$device/rom" && cat "$device/rom" > "$1"
  local status=$?
  echo 0 > "$device/rom"
  return $status
}

driver_of() { basename "$(readlink "$1/driver")" 2>/dev/null; }

no_file_and_says_not() { test ! -e "$1" && says_not "$2"; }
saved_the_romfile() { exits 0 && cmp -s /tmp/saved.rom "$rom"; }
only_ahci_bound() {
  [ "$(driver_of /sys/bus/pci/devices/0000:00:1f.2)" = ahci ] && [ -z "$(driver_of "$device")" ]
}
rom_bar_size() {  # from the kernel's resource table, line 7: the ROM
  set -- $(sed -n 7p "$device/resource")
  echo $(($2 - $1 + 1))
}

# An emulated device's option ROM answers no flash part's ID, so the part's
# size is not known: a save of the whole part is refused and writes no
# file, and the image, as long as its header says, is what can be saved.
unknown_part="Flash type unknown: the flash part is not in \"VRXVBIOS.CFG\", so its size is not known. Nothing was saved."
saves_the_rom() {  # NAME [REFUSAL]: save --image, and the file is the romfile byte for byte
  rm -f /tmp/saved.rom
  vrx save /tmp/saved.rom
  check "$1: the whole part's size is not known, so save refuses" exits 1
  check "$1: the refusal says why" first_line_is "${2:-$unknown_part}"
  check "$1: that refusal writes no file" test ! -e /tmp/saved.rom
  vrx save --image /tmp/saved.rom
  check "$1" saved_the_romfile
}

case_plain() {
  sysfs_rom /tmp/sysfs.rom
  check "the device's sysfs rom equals the romfile" cmp -s /tmp/sysfs.rom "$rom"
  saves_the_rom "save writes the romfile byte for byte"
  vrx verify "$rom"
  check "verify: the ROM holds the romfile" exits 0
  vrx info "$rom"
  check "info agrees: the ROM holds the romfile" says "The ROM holds this image."
  vrx verify "$other"
  check "verify: the ROM differs from another image" exits 1
  vrx info "$other"
  check "info agrees: the ROM does not hold another image" \
    first_line_is "The ROM does not hold this image."

  # A mistyped address is refused, naming it and the display devices there.
  export VRXVBIOS_PCI=0000:00:1f.7
  vrx detect
  unset VRXVBIOS_PCI
  check "a mistyped VRXVBIOS_PCI: setup failure (status 2)" exits 2
  check "a mistyped VRXVBIOS_PCI: the text names the address given" \
    says "at 0000:00:1f.7 (VRXVBIOS_PCI)"
  check "a mistyped VRXVBIOS_PCI: the text names the display device there" \
    says "display devices there: $(basename "$device")"

  detect_refuses "read-only ROM"

  # The option ROM answers no flash part's ID: the library would not write
  # it, so vrxflash refuses before its question, with or without an
  # image-only backup, and makes no backup.
  for backup in "" --backup-image-only; do
    rm -f /tmp/backup.rom
    vrx flash --yes $backup --backup /tmp/backup.rom "$other"
    echo "$out" | sed 's/^/#   flash: /'
    check "flash ${backup:-without options} on a part no entry names is refused (status 1)" exits 1
    check "flash ${backup:-without options}: the refusal names the reason" \
      says "not in the configuration"
    check "flash ${backup:-without options}: the refusal leaves no backup file" \
      test ! -e /tmp/backup.rom
  done
  sysfs_rom /tmp/after.rom
  check "the ROM still holds the romfile after the attempted flash" cmp -s /tmp/after.rom "$rom"

  vrx_as nobody save /tmp/user.rom
  check "not root: setup failure (status 2)" exits 2
  check "not root: the text names the refused file and asks for root" \
    says "Permission denied opening $device/resource2: reaching the adapter needs root."
  check "not root: no file" test ! -e /tmp/user.rom
}

case_lockdown() {
  check "the kernel is locked down" grep -q '\[integrity\]' /sys/kernel/security/lockdown
  vrx save /tmp/locked.rom
  check "locked down: setup failure (status 2)" exits 2
  check "locked down: the text says so and how to get past it" \
    says "even to root: it is locked down (kernel lockdown, which Secure Boot switches on)."
  check "locked down: no file" test ! -e /tmp/locked.rom
}

case_bochs() {
  check "bochs-drm drives the adapter" test "$(driver_of "$device")" = bochs-drm
  vrx save /tmp/bound.rom
  check "driver bound: setup failure (status 2)" exits 2
  check "driver bound: the text names the driver that holds the registers" \
    says "the driver bochs-drm has claimed them"
  check "driver bound: the text says how to unbind it" \
    says "echo $address > $device/driver/unbind"
  check "driver bound: no access-driver words" says_not "access driver"
  check "driver bound: no file and no word of one" \
    no_file_and_says_not /tmp/bound.rom "saved to file"
  echo "$address" > "/sys/bus/pci/drivers/bochs-drm/unbind"
  saves_the_rom "driver unbound: save writes the romfile byte for byte"
}

case_neighbour() {
  check "ahci drives the disk controller, nothing drives the adapter" \
    only_ahci_bound
  check "the ROM BAR is 64 KiB" test "$(rom_bar_size)" -eq 65536
  saves_the_rom "64 KiB ROM BAR: save writes the romfile byte for byte"
  check "64 KiB ROM BAR: no advice to unbind a driver that is not there" \
    says_not "driver/unbind"
}

# A device whose register BAR reads 0 where the adapter keeps its fast-write
# bit. Its I/O BAR is shorter than the adapter's, so the bus-settle reads of
# port 0x3C0 are refused: the read of the part that comes before the
# flash's question stops it before anything is written, and says so.
case_flash() {
  saves_the_rom "save writes the romfile byte for byte" \
    "The access driver refused requests while the flash part was being read: its size and contents read through it cannot be trusted. Nothing was saved."
  rm -f /tmp/backup.rom
  vrx flash --yes --backup-image-only --backup /tmp/backup.rom "$other"
  echo "$out" | sed 's/^/#   flash: /'
  check "flash on the read-only ROM fails (status 1)" exits 1
  check "flash names the refused requests" says "refused requests"
  check "flash says nothing was written" says "nothing was written"
  check "flash's verdict is not replaced by the fast-write registry's" \
    says_not "Cannot write to FW registry key"
  sysfs_rom /tmp/after.rom
  check "the ROM still holds the romfile after the attempted flash" cmp -s /tmp/after.rom "$rom"
}

# The sample adapter's ROM-type strap (a serial part of 128 KiB) for the
# next calls, shown by the shim in place of the device's registers; and
# the device's own registers again.
with_strap() {
  export VRX_VM_STRAP=00B00000 VRX_VM_REGISTERS="$device/resource2"
}
without_strap() { unset VRX_VM_STRAP VRX_VM_REGISTERS; }

is_shadow_line() {  # the boot display device's ROM line: 128 KiB at 0xC0000
  test "$(sed -n 7p "$device/resource" | cut -d' ' -f1-2)" = \
    "0x00000000000c0000 0x00000000000dffff"
}
same_file() { cmp -s "$1" "$2"; }
output_is() { [ "$out" = "$1" ]; }
first_line_is() { [ "$(echo "$out" | head -n 1)" = "$1" ]; }

# The 64 KiB ROM BAR as QEMU fills it: the romfile, then zeros.
{ cat "$rom"; head -c 16384 /dev/zero; } > /tmp/bar-64k.rom

# A whole-part save through a 64 KiB ROM BAR of a part the strap names
# 128 KiB: the file holds the BAR and no byte past it, and says so.
saves_the_rom_bar() {  # NAME
  rm -f /tmp/bar.rom
  with_strap
  vrx save /tmp/bar.rom
  without_strap
  check "$1: a whole-part save through the 64 KiB ROM BAR succeeds" exits 0
  check "$1: the file is the ROM BAR, 64 KiB, no byte past it" same_file /tmp/bar.rom /tmp/bar-64k.rom
  check "$1: the save says it stopped at the ROM BAR's end and what is missing" says \
    "Flash part saved as far as the ROM window reaches: 65536 of 131072 bytes. The adapter shows no more of the part than that, so the file is not a backup of the whole part: the part's last 65536 bytes are not in it."
  check "$1: reading the part changed none of it" says_not "Identifying the flash part changed"
}

# detect on a part that answers no flash part's ID: the copy detect makes
# first is refused, and so is detect.
detect_refuses() {  # NAME
  vrx detect
  check "$1: detect names no flash part: the exact refusal (status 1)" exits 1
  check "$1: detect names no flash part: the exact refusal" output_is \
"vrxflash: no copy of the flash part could be made before detect: Flash type unknown: the flash part is not in \"VRXVBIOS.CFG\", so its size is not known. Nothing was saved.
Incorrect RomID... ROM mapping error!"
}

# The boot display device: the kernel's ROM line is its shadow copy, the
# BAR is 64 KiB (the 48 KiB image), and past it lies the register BAR.
case_bootvga() {
  check "the kernel's ROM line is its shadow of the legacy video ROM" is_shadow_line
  saves_the_rom_bar "boot display device"
  saves_the_rom "boot display device: save --image writes the romfile byte for byte"
  check "boot display device: save --image changed no byte of the part" \
    says_not "Identifying the flash part changed"
  detect_refuses "boot display device"
}
case_bootvga_relaxed() {
  check "iomem=relaxed is in force" grep -q "iomem=relaxed" /proc/cmdline
  case_bootvga
}
case_bootvga_ahci() {
  check "ahci drives the disk controller, nothing drives the adapter" only_ahci_bound
  case_bootvga
  check "boot display device beside a bound disk controller: no advice about /dev/mem" \
    says_not "iomem=relaxed"
}

# A 256 KiB ROM BAR holding the image and 80 KiB of data after it, on the
# boot display device; the strap names a 128 KiB part.
case_longbar() {
  long=/vrx/images/image-and-data.rom
  check "the kernel's ROM line is its shadow of the legacy video ROM" is_shadow_line
  with_strap
  rm -f /tmp/whole.rom
  vrx save /tmp/whole.rom
  check "whole-part save succeeds" exits 0
  check "whole-part save says it holds the whole part" says "Whole flash part saved: 131072 bytes."
  check "whole-part save holds the image and every byte after it" same_file /tmp/whole.rom "$long"
  vrx verify /tmp/whole.rom
  check "verify of the whole-part file: every byte of the part (status 0)" exits 0
  check "verify of the whole-part file: every byte of the part" output_is \
    "The ROM holds /tmp/whole.rom: 131072 of 131072 bytes match, every byte of the flash part."
  vrx verify "$rom"
  check "verify of the image alone (status 0)" exits 0
  check "verify of the image alone: it matches, and the data past it is named" output_is \
"The ROM holds $rom: 49152 of 49152 bytes match.
Past it the flash part holds more: bytes that are not erased from offset 0x0C000 to 0x1FFFF."
  vrx info "$rom"
  check "info: the ROM holds the image" first_line_is "The ROM holds this image."
  rm -f /tmp/backup.rom
  vrx flash --yes --backup /tmp/backup.rom "$other"
  echo "$out" | sed 's/^/#   flash: /'
  check "flash attempt: the automatic backup holds every byte of the part" \
    same_file /tmp/backup.rom "$long"
  rm -f /tmp/after.rom
  vrx save /tmp/after.rom
  check "after the flash attempt the part still holds every byte" same_file /tmp/after.rom "$long"
  without_strap
}

# Two display devices: the first holds the other image, the second the
# sample image. VRXVBIOS_PCI picks the second; the first is never touched
# (its registers are among those config_state compares around every call).
case_two() {
  first=""
  for d in $displays; do [ -z "$first" ] && first="$d" || second="$d"; done
  check "two display devices" test -n "$second"
  use_adapter "$second"
  export VRXVBIOS_PCI="$address"
  sysfs_rom /tmp/second.rom
  check "the second's sysfs rom is the sample image" same_file /tmp/second.rom "$rom"
  vrx save --image /tmp/saved.rom
  check "save --image reads the second's ROM" saved_the_romfile
  vrx verify "$rom"
  check "verify: the second's ROM holds the sample image" exits 0
  vrx verify "$other"
  check "verify: the second's ROM differs from the first's image" exits 1
  vrx info "$rom"
  check "info: the second's ROM holds the sample image" first_line_is "The ROM holds this image."
  vrx info "$other"
  check "info: the ROM does not hold another image" first_line_is "The ROM does not hold this image."
  detect_refuses "the second"
  rm -f /tmp/backup.rom
  vrx flash --yes --backup /tmp/backup.rom "$other"
  check "flash on the second is refused before anything is written (status 1)" exits 1
  check "flash on the second: no backup" test ! -e /tmp/backup.rom
  unset VRXVBIOS_PCI
  device="$first"
  sysfs_rom /tmp/first.rom
  check "the first still holds its image" same_file /tmp/first.rom "$other"

  export VRXVBIOS_PCI=0000:00:1f.7
  vrx save --image /tmp/mistyped.rom
  unset VRXVBIOS_PCI
  check "a mistyped VRXVBIOS_PCI: setup failure (status 2)" exits 2
  check "a mistyped VRXVBIOS_PCI: the text names the address and both display devices" says \
    "No display adapter found at 0000:00:1f.7 (VRXVBIOS_PCI) under /sys/bus/pci/devices; display devices there: $(basename "$first"), $(basename "$second")."
  check "a mistyped VRXVBIOS_PCI: no file" test ! -e /tmp/mistyped.rom
}

# A blank ROM: whatever the library does about it, the ROM BAR stays where
# the kernel placed it. The host compares QEMU's record of the BAR's
# mappings with the address printed here.
case_blank() {
  echo "# rom bar of $address: $(hexdump -s 48 -n 4 -e '1/4 "0x%08x"' "$device/config")"
  vrx save /tmp/blank.rom
  check "a blank ROM: save fails (status 1)" exits 1
  check "a blank ROM: save says the ROM cannot be read" output_is "Rom mapping error."
  check "a blank ROM: no file" test ! -e /tmp/blank.rom
  vrx detect
  check "a blank ROM: detect fails (status 1)" exits 1
}

# kill -9 while bring-up sizes the boot display device's ROM BAR, whose
# address the kernel keeps no record of (the shim kills the process right
# after the probe is written): the next call puts the address back.
rom_base() { printf '%d' "0x$(hexdump -s 48 -n 4 -e '1/4 "%08x"' "$device/config")"; }
address_bits() { echo $(($1 & 0xFFFFF800)); }
killed_while_sizing() {
  local kernel
  kernel=$(address_bits "$(rom_base)")
  VRX_VM_KILL_AT_PROBE=1 LD_PRELOAD=/vrx/lib/vrx_vm_shim.so /vrx/bin/vrxflash -q info "$rom" \
    > /dev/null 2>&1
  check "killed while sizing the ROM BAR: the BAR was left without its address" \
    test "$(address_bits "$(rom_base)")" -ne "$kernel"
  repairs=1 vrx info "$rom"  # the one call expected to change the register
  check "killed while sizing the ROM BAR: the next call finds the ROM" \
    first_line_is "The ROM holds this image."
  check "killed while sizing the ROM BAR: the next call put the BAR's address back" \
    test "$(address_bits "$(rom_base)")" -eq "$kernel"
}

# kill -9 at several points of a save: after the next save, the folder
# holds the complete file and nothing else, under any name.
case_kills() {
  killed_while_sizing
  mkdir -p /tmp/kills
  mount -t tmpfs none /tmp/kills
  for delay in 0.05 0.3 0.8 1.0 1.1 1.2 1.6; do
    LD_PRELOAD=/vrx/lib/vrx_vm_shim.so /vrx/bin/vrxflash -q save --image --force \
      /tmp/kills/rom.rom > /dev/null 2>&1 &
    pid=$!
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "#   killed after $delay s, in the folder: $(ls -A /tmp/kills | tr '\n' ' ')"
    vrx save --image --force /tmp/kills/rom.rom
    check "killed after $delay s: the next save succeeds" exits 0
    check "killed after $delay s: the next save leaves the whole file and nothing else" \
      test "$(ls -A /tmp/kills)" = rom.rom
    check "killed after $delay s: the file is the image" same_file /tmp/kills/rom.rom "$rom"
    [ "$(ls -A /tmp/kills)" = rom.rom ] || ls -lA /tmp/kills | sed 's/^/#   /'
    rm -rf /tmp/kills/* /tmp/kills/.[!.]*
  done
}

if [ -z "$device" ]; then
  bad "a display-class device is there"
else
  "case_$1"
fi
check "the command and ROM base registers are as before every call" test -z "$changed"
[ -z "$changed" ] || echo "$changed"
echo "$passed passed, $failed failed"
