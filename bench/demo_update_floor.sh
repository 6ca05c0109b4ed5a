#!/bin/sh
# The floor of the whole standard-flash demo update, run in the update
# directory (/volume1/upd@te) of a fresh sandboxed appliance root holding the
# prepared update:
#
# 1. the child processes that the update starts (seen with
#    `strace -f -e trace=execve` on the prepared demo appliance): the same
#    commands back to back, in the same order, on the same tree. 81 processes:
#    33 `/bin/sh -c` command lines and the 34 commands they start, 12 direct
#    starts, and the `sed` that `busybox find` starts for each of its 2 files
#    (the 82nd child, `xz -cd`, is in part 2). The names of scratch files that
#    the updater makes itself (mkstemp) are fixed here; the two files that the
#    updater writes itself before `diff` and `cp` read them are stood in for
#    by files of the same size class (the start-up floor's);
# 2. the decompression, by the update's own child `xz -cd` of the archive,
#    and the work that the updater does in its own process, by plain tools:
#    a copy and compare of every flash image (the flash programming and its
#    read-back verify).
#
# The 6 `cp` and `cmp` processes of part 2, which stand in for in-process
# work, are the only process starts here that the update has not; the
# updater's own start is not counted.

# The mount point left from an earlier run (none here).
/bin/sh -c "/bin/umount -f '/tmpRoot'"
# The checksum list, one command line per entry.
for f in RedBoot.msys zImage rd.bin AllLib.tgz hda1.tgz VERSION; do
  /bin/sh -c "/usr/bin/cksum -o 3 '/volume1/upd@te/$f' > '/tmp/cksum.floor'"
done
# The boot loader check: the partition, a scratch copy of the new image.
/bin/sh -c "/usr/bin/cksum '/dev/mtd0'"
/bin/sh -c "/bin/cp '/volume1/upd@te/RedBoot.msys' '/tmp/imgbuff.floor'"
/bin/sh -c "/usr/bin/cksum '/tmp/imgbuff.floor'"
# The backup of every partition.
/bin/sh -c "/bin/rm -rf '/volume1/upd@te/b@ckup'; /bin/mkdir -p '/volume1/upd@te/b@ckup'"
for p in "0 RedBoot" "1 zImage" "2 rd.gz" "3 AllLib.tgz" "4 vendor" "5 vexacfg" "6 RedBoot Config" \
         "7 FIS Directory"; do
  /bin/sh -c "/bin/dd if='/dev/mtd${p%% *}' of='/volume1/upd@te/b@ckup/mtd_${p#* }' bs=16384"
done
# The patch copy on the system volume.
/bin/sh -c "/bin/mkdir -p '/tmpRoot' > /dev/null 2>&1"
/bin/sh -c "/bin/mount '/dev/md0' '/tmpRoot'"
/bin/sh -c "/bin/rm -rf '/tmpRoot/.vexa/patch'"
/bin/sh -c "/bin/mkdir -p '/tmpRoot/.vexa/patch'"
for f in zImage rd.bin updater VERSION; do
  /bin/sh -c "/bin/cp -f '$f' '/tmpRoot/.vexa/patch'"
done
/bin/sh -c "/bin/umount -f '/tmpRoot'"
# The migrations of the configuration upgrade.
/bin/sh -c "/bin/mkdir -p /usr/vexa/etc/ssl/ssl.intercrt"
/bin/sh -c "/bin/cp /usr/vexa/apache/conf/server-ca.crt '/usr/vexa/etc/ssl/ssl.intercrt/server-ca.crt'"
/bin/sh -c "/bin/rm /usr/vexa/apache/conf/server-ca.crt"
/bin/busybox find /usr/vexa/etc/sites-available /usr/vexa/etc/sites-enabled -type f -name '*.alt_port*' \
  -exec sed -i 's/RewriteEngine on/RewriteEngine on\nRewriteOptions Inherit/g' '{}' ';'
/bin/sh -c "/bin/mkdir -p /usr/vexa/etc/packages/PostDepot/OldConf > /dev/null 2>&1"
for f in aliases main.cf master.cf dovecot.conf; do
  /bin/cp /usr/vexa/postkiosk/etc/$f /usr/vexa/etc/packages/PostDepot/OldConf/
done
/usr/bin/diff /etc/TZ /etc/ntp.conf.pool
/bin/cp /etc/TZ /etc/resolv.conf
/bin/mkdir -p /etc/dhcpd
/bin/mkdir -p /etc/dhcpd
/bin/sh -c "/bin/mkdir -p '/usr/vexa/etc/services.d'"
/bin/rm -f /etc/ld.so.preload
/bin/rm -f /var/services/homes/admin/.profile
# The backup goes when the update is done.
/bin/rm -rf /volume1/upd@te/b@ckup

# Part 2: the decompression, and the updater's own work by plain tools.
xz -cd hda1.tgz > /volume1/VexaUpgrade.tar
for f in zImage rd.bin AllLib.tgz; do
  cp $f /volume1/flash.$f && cmp $f /volume1/flash.$f || exit 1
done
