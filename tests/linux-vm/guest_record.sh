# Run in the guest by record.sh in the place of guest_checks.sh: records
# detect, save, verify and info on the emulated adapter and prints each
# recording, with what vrxflash said and its exit status, in base64
# between "BEGIN NAME.PART" and "END NAME.PART" lines.
export VRXVBIOS_HOME=/vrx
export LD_LIBRARY_PATH=/vrx/lib
device=""
for d in /sys/bus/pci/devices/*; do
  case "$(cat "$d/class")" in 0x03*) device="$d"; break ;; esac
done
export VRX_VM_CONFIG="/sys/bus/pci/devices/$(basename "$device")/config"
export VRX_VM_ID="1E5A:7A10"

cd /tmp
cp /vrx/images/sample-7a10.rom image.rom
record() {  # NAME ARGS...
  local name="$1"
  shift
  LD_PRELOAD=/vrx/lib/vrx_vm_shim.so /vrx/bin/vrxflash -q --record "/tmp/$name.rec" "$@" \
    > "/tmp/$name.out" 2> "/tmp/$name.err"
  echo $? > "/tmp/$name.status"
}
record detect detect
# The sample adapter's ROM-type strap (a serial part of 128 KiB), shown by
# the shim in place of the device's registers, as guest_checks.sh does: the
# part's size is then known, and save reads the whole part. (Detect keeps
# the device's own registers: its lock test would only time out on an
# emulated ROM that no controller writes.)
export VRX_VM_STRAP=00B00000 VRX_VM_REGISTERS="$device/resource2"
record save save saved.rom
record verify verify image.rom
record info info image.rom
for name in detect save verify info; do
  for part in rec out err status; do
    echo "BEGIN $name.$part"
    base64 "/tmp/$name.$part"
    echo "END $name.$part"
  done
done
