#!/bin/sh
# Runs inside the sandboxed appliance root: mounts the data volume, places the
# update where the web administration puts it, starts the updater from there,
# draws its progress from the progress file and prints what changed.
# Environment: VOLUME_MB, MODEL, UPDATER_ARGS.
set -u

# Result codes to the message keys the user interface shows.
message_key() {
  case "$1" in
    0) echo upgrade_success ;; 1|2|3) echo error_dirop ;; 4|5|18|19) echo error_bootmediaop ;;
    6) echo error_read_ver ;; 7) echo error_read_patch_ver ;; 8) echo error_read_mod ;;
    9) echo error_read_patch_mod ;; 10) echo error_version ;; 11) echo error_model ;;
    12) echo error_company ;; 13|26) echo error_patch ;; 15) echo error_bkp_bootmedia ;;
    16) echo error_bootmedia_space ;; 23) echo error_memory ;; *) echo error_update_unknown ;;
  esac
}

u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

# The FIS directory: 256-byte entries up to the first one starting with 0xFF.
fis_dump() {
  off=0
  printf '    %-16s %10s %10s %10s\n' name flash_base size data_len
  while :; do
    first=$(od -An -tx1 -j "$off" -N1 "$1" | tr -d ' ')
    [ -z "$first" ] || [ "$first" = ff ] && break
    name=$(dd if="$1" bs=1 skip="$off" count=16 2>/dev/null | tr -d '\000')
    printf '    %-16s 0x%08X 0x%08X 0x%08X\n' "$name" "$(u32 "$1" $((off + 16)))" \
      "$(u32 "$1" $((off + 24)))" "$(u32 "$1" $((off + 32)))"
    off=$((off + 256))
  done
}

stage_name() {
  case "$1" in A) echo analysis ;; P) echo "boot media" ;; C) echo "system archive" ;; R) echo result ;; *) echo "?" ;; esac
}

mkdir -p /volume1
mount -t tmpfs -o "size=${VOLUME_MB}m,mode=0755" volume1 /volume1 || exit 1
cp -a /demo/upd@te /volume1/

fisdev=""
for d in /dev/mtd7 /dev/mtd5; do
  if [ -f "$d" ]; then fisdev=$d; break; fi
done
[ "$MODEL" = junior ] && fisdev=/dev/mtd5
mkdir -p /demo/before
if [ "$MODEL" = bootdev ]; then
  mkdir -p /demo/bootview
  mount -o ro /dev/vexaboot2 /demo/bootview && cp -a /demo/bootview/. /demo/before/ && umount /demo/bootview
else
  cp /dev/mtd* /demo/before/
fi

echo "== updater $UPDATER_ARGS, started from /volume1/upd@te"
rm -f /tmp/demo.rc
( /volume1/upd@te/updater $UPDATER_ARGS >/tmp/updater.out 2>&1; echo $? > /tmp/demo.rc ) &
last=""
while [ ! -s /tmp/demo.rc ]; do
  report=$(head -c 12 /tmp/update.progress 2>/dev/null | cut -d: -f1,2)
  if [ -n "$report" ] && [ "$report" != "$last" ]; then
    letter=${report%%:*}; value=${report#*:}
    if [ "$value" -ge 0 ] 2>/dev/null; then
      n=$((value > 100 ? 50 : value / 2))
      bar=$(printf '%*s' "$n" '' | tr ' ' '#')
      printf '  %s %-15s [%-50s] %3d%%\n' "$letter" "($(stage_name "$letter"))" "$bar" "$value"
    else
      printf '  %s %-15s failed with %s\n' "$letter" "($(stage_name "$letter"))" "$value"
    fi
    last=$report
  fi
  sleep 0.05
done
rc=$(cat /tmp/demo.rc)

echo
echo "== result: exit status $rc ($(message_key "$rc")), final report '$(head -c 12 /tmp/update.progress | cut -d: -f1,2)'"
[ -f /tmp/update.message ] && echo "   message file: $(cat /tmp/update.message)"

if [ "$MODEL" = bootdev ]; then
  mount -o ro /dev/vexaboot2 /demo/bootview
  echo "== boot partition after the update"
  for f in zImage rd.bin vendor checksum.vexa; do
    if [ -f "/demo/bootview/$f" ]; then
      if cmp -s "/demo/before/$f" "/demo/bootview/$f"; then s=unchanged; else s=CHANGED; fi
      printf '    %-14s %9d bytes  %s\n' "$f" "$(stat -c %s "/demo/bootview/$f")" "$s"
    fi
  done
  echo "   checksum list on the boot partition:"
  sed 's/^/    /' /demo/bootview/checksum.vexa 2>/dev/null
  umount /demo/bootview
else
  echo "== FIS directory ($fisdev) before"
  fis_dump "/demo/before/$(basename "$fisdev")"
  echo "== FIS directory after"
  fis_dump "$fisdev"
  echo "== partitions"
  for d in /dev/mtd*; do
    b=/demo/before/$(basename "$d")
    if cmp -s "$b" "$d"; then s=unchanged; else s=CHANGED; fi
    printf '    %-10s %8d -> %8d bytes  %s\n' "$d" "$(stat -c %s "$b")" "$(stat -c %s "$d")" "$s"
  done
fi
echo "== staged on /volume1"
ls -l /volume1 | grep -i -e VexaUpgrade -e 'vexab@ckup' | sed 's/^/    /'
[ -n "$(ls /volume1 | grep VexaUpgrade)" ] || echo "    (nothing staged)"
echo "== update log /var/log/vexaupdate.log"
sed 's/^/    /' /var/log/vexaupdate.log
exit "$rc"
