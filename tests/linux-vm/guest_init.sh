#!/bin/busybox sh
# The guest's /init: mounts what the back end reads, loads the modules the
# boot asked for, runs the checks of the boot's case (vrxvm= on the kernel
# command line) and powers off. Every line of output the host reads starts
# with "ok - ", "FAIL - " or is the closing "N passed, N failed".
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t securityfs none /sys/kernel/security 2>/dev/null
mkdir -p /tmp && chmod 1777 /tmp
word() { sed -n "s/.* $1=\\([a-z0-9,-]*\\).*/\\1/p" /proc/cmdline; }
case_name=$(word vrxvm)
# The case's modules, each after what it needs (/modules/NAME.order); one
# already loaded for an earlier module fails to load again, harmlessly.
for wanted in $(word vrxmodules | tr ',' ' '); do
  for module in $(cat "/modules/$wanted.order" 2>/dev/null); do
    insmod "/lib/modules/$module" 2>/dev/null
  done
done
# A module binds its devices on its own time after insmod returns.
sleep 1
echo  # the firmware leaves the console mid-line
sh /vrx/guest_checks.sh "$case_name"
echo "guest done"
poweroff -f
