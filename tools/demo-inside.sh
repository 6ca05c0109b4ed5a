#!/bin/bash
# Runs inside the sandboxed appliance root: mounts the data volume, places the
# update where the web administration puts it, starts the updater from there,
# draws every progress report as it comes and prints what changed.
# Environment: VOLUME_MB, MODEL, UPDATER_ARGS, SCENARIO (ok, verify-retry,
# rollback, interrupted: the outcome the run must have). The interrupted
# scenario first runs the updater with a kill point of the flash simulator
# (the power goes half way through a write of the ramdisk, after the kernel's
# directory entry changed), shows what that left and the plan then (a pending
# recovery, /tmp/demo-plan-pending.json), then runs it again.
# Exit status: 0 when the run ended as the scenario expects, 1 otherwise.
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

# --- the progress bar ----------------------------------------------------------
# One line per stage, redrawn in place on a terminal while the stage runs;
# elsewhere (a log) each stage's line is printed once, when it ends.
tty=0
[ -t 1 ] && tty=1
stage="" line=""
bar_line() {  # letter value
  local n=$(( $2 > 100 ? 50 : $2 / 2 ))
  printf '  %s %-16s [%-50s] %3d%%' "$1" "($(stage_name "$1"))" "$(printf '%*s' "$n" '' | tr ' ' '#')" "$2"
}
show() {  # letter value
  local letter=$1 value=$2
  if [ "$letter" != "$stage" ] && [ -n "$stage" ]; then
    if [ $tty = 1 ]; then printf '\n'; else printf '%s\n' "$line"; fi
  fi
  stage=$letter
  if [ "$value" -lt 0 ]; then
    line=$(printf '  %s %-16s failed: result %d (%s)' "$letter" "($(stage_name "$letter"))" \
      $((-value)) "$(message_key $((-value)))")
  elif [ "$letter" = R ]; then
    line="$(bar_line R 100)  done"   # R:0 is the success of the whole run
  else
    line=$(bar_line "$letter" "$value")
  fi
  [ $tty = 1 ] && printf '\r%s\033[K' "$line"
}
finish_bar() {
  [ -n "$stage" ] || return 0
  if [ $tty = 1 ]; then printf '\n'; else printf '%s\n' "$line"; fi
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
  mount -o ro /dev/vexaboot2 /demo/bootview && cp -a /demo/bootview/. /demo/before/ &&
    umount /demo/bootview
else
  cp /dev/mtd* /demo/before/
fi

# What the update will do, before it does it (the plan writes nothing).
echo "== the plan: vexaupdate-plan /volume1/upd@te"
/demo/vexaupdate-plan /volume1/upd@te
echo "   (the plan's result: $?)"
/demo/vexaupdate-plan --json /volume1/upd@te > /tmp/demo-plan.json

# The progress file is a FIFO, so that every report is read in order, however
# fast they come; the updater opens it read-write and never blocks on it. The
# reader holds it open read-write too, so it sees no end of file between the
# updater's reports.
progress=/tmp/update.progress
rm -f "$progress"
mkfifo -m 0644 "$progress"
exec 3<>"$progress"

if [ "${SCENARIO:-ok}" = interrupted ]; then
  echo "== updater started with the power cut half way through the 20th write of the ramdisk"
  VEXA_FLASHSIM_FAULTS=tear-write@/dev/mtd2:20 /volume1/upd@te/updater $UPDATER_ARGS \
    >/tmp/demo-updater.log 2>&1
  echo "   it ended with status $? (137: killed); the FIS directory it left:"
  fis_dump "$fisdev"
  echo "   its run journal (/volume1/upd@te/update.journal), first lines:"
  head -n 6 /volume1/upd@te/update.journal | sed 's/^/    /'
  # The plan sees the pending recovery and plans from the saved directory.
  echo "== the plan now: vexaupdate-plan /volume1/upd@te"
  /demo/vexaupdate-plan /volume1/upd@te | sed 's/^/    /'
  /demo/vexaupdate-plan --json /volume1/upd@te > /tmp/demo-plan-pending.json
  # The progress the killed run left is not this run's.
  while IFS= read -r -d ' ' -t 0.2 word <&3; do :; done
  echo
fi
echo "== updater${UPDATER_ARGS:+ $UPDATER_ARGS} started from /volume1/upd@te (its output and that of the commands it runs: updater.log)"
rm -f /tmp/demo.rc
# The updater's own output and that of the commands it runs (dd, umount, ...)
# go to the demo's log, not to the terminal.
( /volume1/upd@te/updater $UPDATER_ARGS >>/tmp/demo-updater.log 2>&1; echo $? > /tmp/demo.rc ) &
final=""
while :; do
  # A report is "%c:%d:" followed by six blanks: read up to each blank.
  if IFS= read -r -d ' ' -t 1 word <&3; then
    if [[ $word =~ ^([APCR]):(-?[0-9]+):$ ]]; then
      final=${BASH_REMATCH[1]}:${BASH_REMATCH[2]}
      show "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    fi
  elif [ -s /tmp/demo.rc ]; then
    break   # the updater has ended and a second passed without a report
  fi
done
exec 3<&-
finish_bar
rc=$(cat /tmp/demo.rc)

echo
echo "== result: exit status $rc ($(message_key "$rc")), final report '$final'"
[ -f /tmp/update.message ] && echo "   message file: $(cat /tmp/update.message)"

flash_unchanged=1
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
    if cmp -s "$b" "$d"; then s=unchanged; else s=CHANGED; flash_unchanged=0; fi
    printf '    %-10s %8d -> %8d bytes  %s\n' "$d" "$(stat -c %s "$b")" "$(stat -c %s "$d")" "$s"
  done
fi
echo "== staged on /volume1"
ls -l /volume1 | grep -i -e VexaUpgrade -e 'vexab@ckup' | sed 's/^/    /'
[ -n "$(ls /volume1 | grep VexaUpgrade)" ] || echo "    (nothing staged)"
echo "== update log /var/log/vexaupdate.log"
sed 's/^/    /' /var/log/vexaupdate.log
echo "== update history /var/log/vexaupdate.history"
sed 's/^/    /' /var/log/vexaupdate.history 2>/dev/null

# --- did the run end as the scenario expects? -----------------------------------
# The verdict goes to /tmp/demo-verdict; the demo prints it as its last line.
verdict() { echo "== $2" > /tmp/demo-verdict; exit "$1"; }
case "${SCENARIO:-ok}" in
  rollback)
    # Staging fails (result 26) after the flash was written; the rollback puts
    # every partition back as it was and nothing stays staged.
    if [ "$rc" = 26 ] && [ "$final" = C:-26 ] && [ $flash_unchanged = 1 ] &&
       [ -z "$(ls /volume1 | grep VexaUpgrade)" ]; then
      verdict 0 "as expected: staging failed with result 26 after the flash was written, and the rollback behaved as it should: every flash partition is back as it was"
    fi
    verdict 1 "UNEXPECTED: the rollback scenario must end with result 26, final report C:-26, every flash partition as before and nothing staged" ;;
  interrupted)
    # The second run puts the saved partitions back, then updates as usual.
    if [ "$rc" = 0 ] && [ "$final" = R:0 ] &&
       grep -q 'recovered an interrupted update' /var/log/vexaupdate.log &&
       [ ! -e /volume1/upd@te/update.journal ] && [ ! -e /volume1/upd@te/b@ckup ]; then
      verdict 0 "as expected: the interrupted update left a torn flash; the next run recovered the saved partitions and then updated"
    fi
    verdict 1 "UNEXPECTED: the run after the interruption must recover (update log) and succeed (exit status 0, final report R:0), leaving no journal or saves" ;;
  *)
    if [ "$rc" = 0 ] && [ "$final" = R:0 ]; then
      verdict 0 "as expected: the update succeeded"
    fi
    verdict 1 "UNEXPECTED: the update should have succeeded (exit status 0, final report R:0)" ;;
esac
