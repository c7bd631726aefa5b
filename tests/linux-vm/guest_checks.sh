# The checks of one boot, run by guest_init.sh as root inside the guest:
#   sh guest_checks.sh CASE
# The emulated adapter is the display-class device; vrxflash runs with the
# identity shim preloaded, so that the library takes it for the sample
# adapter. Configuration space is read back here with busybox, which the
# shim does not touch.
images=/vrx/images
rom="$images/sample-7a10.rom"
other="$images/sample-7a10-v2.rom"
export VRXVBIOS_HOME=/vrx
export LD_LIBRARY_PATH=/vrx/lib
passed=0
failed=0
changed=""

device=""
for d in /sys/bus/pci/devices/*; do
  case "$(cat "$d/class")" in 0x03*) device="$d"; break ;; esac
done
address=$(basename "$device")
export VRX_VM_CONFIG="/sys/bus/pci/devices/$address/config"
export VRX_VM_ID="1E5A:7A10"

ok() { passed=$((passed + 1)); echo "ok - $*"; }
bad() { failed=$((failed + 1)); echo "FAIL - $*"; }
check() {  # NAME COMMAND...
  local name="$1"
  shift
  if "$@"; then ok "$name"; else bad "$name"; show; fi
}
show() { echo "$out" | sed 's/^/#   /'; echo "#   (exit status $rc)"; }

# Command register and ROM base register, as the kernel reads them.
config_state() {
  hexdump -s 4 -n 2 -e '1/2 "%04x"' "$device/config"
  hexdump -s 48 -n 4 -e '1/4 " %08x"' "$device/config"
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
  [ "$before" = "$after" ] || changed="$changed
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

exits_zero_and_says_not() { exits 0 && says_not "$1"; }
fails_or_says_not() { ! exits 0 || says_not "$1"; }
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
saves_the_rom() {  # NAME: save --image, and the file is the romfile byte for byte
  rm -f /tmp/saved.rom
  vrx save /tmp/saved.rom
  check "$1: the whole part's size is not known, so save refuses" exits 1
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
    exits_zero_and_says_not "The ROM holds this image."

  # A mistyped address is refused, naming it and the display devices there.
  export VRXVBIOS_PCI=0000:00:1f.7
  vrx detect
  unset VRXVBIOS_PCI
  check "a mistyped VRXVBIOS_PCI: setup failure (status 2)" exits 2
  check "a mistyped VRXVBIOS_PCI: the text names the address given" \
    says "at 0000:00:1f.7 (VRXVBIOS_PCI)"
  check "a mistyped VRXVBIOS_PCI: the text names the display device there" \
    says "display devices there: $(basename "$device")"

  vrx detect
  echo "$out" | sed 's/^/#   detect: /'
  check "detect on the read-only ROM names no flash part it cannot have found" \
    fails_or_says_not "capacity:"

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
  saves_the_rom "save writes the romfile byte for byte"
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

if [ -z "$device" ]; then
  bad "a display-class device is there"
else
  "case_$1"
fi
check "the command and ROM base registers are as before every call" test -z "$changed"
[ -z "$changed" ] || echo "$changed"
echo "$passed passed, $failed failed"
