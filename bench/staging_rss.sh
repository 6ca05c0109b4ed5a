#!/usr/bin/env bash
# Peak resident memory of the shipped `updater` while it stages a 256 MiB
# root-file-system archive: a whole standard-flash update of the demo
# appliance (its images from tools/demo --prepare-only, on an appliance with
# a 320 MiB system partition) whose hda1.tgz unpacks to 256 MiB, run inside
# the sandboxed appliance root, once with the native updater and once with
# the armhf one under qemu-arm.
#
#   bench/staging_rss.sh NATIVE_BUILD [ARMHF_BUILD]
#
# NATIVE_BUILD: a native build (build/release) with tools/vexa-sandbox, the
# appliance's tools and its updater. ARMHF_BUILD: the armhf release build
# (cmake --preset armhf-release && cmake --build --preset armhf-release
# --target updater), left out when not given. Needs root (as the sandbox
# does), and for the armhf run qemu-arm and arm-linux-gnueabihf-gcc.
#
# One line per run, in KiB (VmHWM of /proc/PID/status and the mappings of
# /proc/PID/smaps, sampled every 20 ms while the run lasts: a peak in the
# last 20 ms can be missed):
#   process_kib       the updater's process (under qemu-arm: the emulator's
#                     process, which holds the guest's memory and its own)
#   guest_kib         under qemu-arm, the resident memory mapped below 4 GiB:
#                     the 32-bit guest's own (program, libraries, heap,
#                     stack), as the appliance would count it; 0 natively
#   xz_kib            the decompressor child, a process of its own (the
#                     host's xz in both runs: qemu-user starts other
#                     programs natively)
#   time_max_rss_kib  /usr/bin/time's maximum resident set size: the largest
#                     of the updater and every child it waited for
# and qemu_true / qemu_help: qemu-arm running an armhf program that returns
# at once, and `updater -h`, the emulator's own share.
# RSS_TRACE=1: also the peak of each stage (the progress file's letter) and
# the largest mappings at the peak.
# Everything runs below a private temporary directory and inside the
# sandbox; nothing of the host is touched.
set -euo pipefail

[ $# -ge 1 ] || { sed -n '2,35p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
native=$(cd "$1" && pwd)
armhf=
[ $# -ge 2 ] && armhf=$(cd "$2" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
for p in tools/vexa-sandbox updater/updater tools/vexacksum; do
  [ -x "$native/$p" ] || { echo "staging_rss: $native/$p not built" >&2; exit 2; }
done
[ -z "$armhf" ] || [ -x "$armhf/updater/updater" ] || { echo "staging_rss: $armhf/updater/updater not built" >&2; exit 2; }
[ -z "$armhf" ] || command -v qemu-arm >/dev/null || { echo "staging_rss: qemu-arm missing" >&2; exit 2; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexa-staging-rss.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# The demo's new images and root file system, on an appliance of the same
# model whose system partition takes 256 MiB unpacked.
"$top/tools/demo" "$native" --out "$tmp/out" --prepare-only >/dev/null 2>&1
"$top/tools/mkappliance" --out "$tmp/appliance" --model standard --build 2000 --volume-mb 256 \
  --system-mb 320 >/dev/null 2>&1
root=$tmp/appliance/root
source "$tmp/appliance/appliance.env"
loops=()
for l in $LOOPS; do loops+=(--loop "$l"); done

# The demo's root file system with 256 MiB of random bytes beside it (xz
# stores them nearly as they are: the fastest decompression, where the
# driver's own share shows most).
rootfs=$tmp/rootfs
cp -a "$tmp/out/rootfs" "$rootfs"
rm "$rootfs"/lib/lib*.so "$rootfs"/usr/vexa/bin/table*
head -c $((256 << 20)) /dev/urandom > "$rootfs/lib/random.bin"
"$top/tools/mkupdate" --out "$tmp/upd-native" --images "$tmp/out/new-images" --rootfs "$rootfs" \
  --unique "$UNIQUE" --major 4 --minor 1 --phase 0 --build 2100 --xz-level 0 \
  --updater "$native/updater/updater" --cksum-tool "$native/tools/vexacksum" >/dev/null 2>&1
echo "archive: $(( $(stat -c %s "$tmp/upd-native/hda1.tgz") >> 20 )) MiB, unpacked $(grep -m1 -o 'extractsize="[0-9]*"' "$tmp/upd-native/VERSION" || true)"
mkdir -p "$root/rss"
if [ -n "$armhf" ]; then
  "$top/tools/mkupdate" --out "$tmp/upd-armhf" --images "$tmp/out/new-images" \
    --rootfs "$tmp/upd-native/hda1.tgz" --unique "$UNIQUE" --major 4 --minor 1 --phase 0 \
    --build 2100 --xz-level 0 --updater "$armhf/updater/updater" \
    --cksum-tool "$native/tools/vexacksum" >/dev/null 2>&1
  printf 'int main(void) { return 0; }\n' > "$tmp/true.c"
  arm-linux-gnueabihf-gcc -O2 -o "$root/rss/true-armhf" "$tmp/true.c"
  # System call 405 (the appliance's MTD driver buffer) is another call of
  # the ARM kernel under qemu-user: answered ENOSYS as on this machine's
  # kernel, by the tests' preloaded answer library; and the host program of
  # the tests in front of the emulator keeps every clock-setting call off
  # the host's clock.
  arm-linux-gnueabihf-gcc -O2 -shared -fPIC -o "$root/rss/libsyscall_answer.so" \
    "$top/tests/updater/syscall_answer.c" -ldl
  cc -O2 -I "$top" -o "$root/rss/clock_guard" "$top/tests/clock_guard.c"
fi

# In the sandbox: the peak of one command's process and of its xz children.
cat > "$root/rss/measure.sh" <<'EOF'
#!/bin/sh
# measure.sh NAME CMD ARGS...: runs CMD under /usr/bin/time in the
# background and samples its process and that process's xz children.
# RSS_TRACE set: also the peak of each stage (the progress file's letter)
# and the mappings at the peak.
name=$1; shift
hwm() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$1/status" 2>/dev/null; }
# Resident KiB of the mappings below 4 GiB: under qemu-arm the 32-bit guest's
# own memory (its program, libraries, heap and stack), without the
# emulator's; 0 for a 64-bit program, which maps nothing there.
guest() {
  mawk '/^[0-9a-f]+-/ { low = length(substr($1, 1, index($1, "-") - 1)) <= 8 }
        /^Rss:/ && low { sum += $2 } END { print sum + 0 }' "/proc/$1/smaps" 2>/dev/null
}
/usr/bin/time -f '%M' -o "/tmp/$name.time" "$@" >/dev/null 2>&1 &
tpid=$!
pid=
peak=0 guestpeak=0 xzpeak=0 tracepeak=0
# Until the background job ends (a zombie not yet collected counts as ended).
while grep -qv '^State:[[:space:]]*Z' "/proc/$tpid/status" 2>/dev/null; do
  [ -n "$pid" ] || pid=$(pgrep -P "$tpid" | head -n1)
  if [ -n "$pid" ]; then
    v=$(hwm "$pid"); [ -n "$v" ] && [ "$v" -gt "$peak" ] && peak=$v
    g=$(guest "$pid"); [ -n "$g" ] && [ "$g" -gt "$guestpeak" ] && guestpeak=$g
    for x in $(pgrep -P "$pid" -x xz); do
      v=$(hwm "$x"); [ -n "$v" ] && [ "$v" -gt "$xzpeak" ] && xzpeak=$v
    done
    if [ -n "${RSS_TRACE:-}" ]; then
      r=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
      [ "${g:-0}" -gt 0 ] && r=$g
      echo "$(head -c 1 /tmp/update.progress 2>/dev/null) ${r:-0}" >> "/tmp/$name.trace"
      if [ "${r:-0}" -gt "$tracepeak" ]; then
        tracepeak=$r
        # Under qemu only the guest's mappings (below 4 GiB).
        mawk -v guest="$([ "${g:-0}" -gt 0 ] && echo 1)" '
          /^[0-9a-f]+-/ { m = $6 == "" ? "(anonymous)" : $6
                          skip = guest && length(substr($1, 1, index($1, "-") - 1)) > 8 }
          /^Rss:/ && !skip { r[m] += $2 }
          END { for (k in r) if (r[k]) printf "    %6d %s\n", r[k], k }' "/proc/$pid/smaps" \
          2>/dev/null | sort -rn | head -n 12 > "/tmp/$name.peak.new"
        # A process that ended meanwhile leaves the earlier peak's list.
        [ -s "/tmp/$name.peak.new" ] && mv "/tmp/$name.peak.new" "/tmp/$name.peak"
      fi
    fi
  fi
  sleep 0.02
done
wait "$tpid"; rc=$?
if [ -n "${RSS_TRACE:-}" ]; then
  echo "$name: resident KiB at the peak of each stage (guest's own under qemu)"
  mawk '{ if (!($1 in m)) o[n++] = $1; if ($2 > m[$1]) m[$1] = $2 } END { for (i = 0; i < n; i++) printf "    %s %d\n", o[i], m[o[i]] }' "/tmp/$name.trace"
  echo "$name: mappings at the peak"
  cat "/tmp/$name.peak" 2>/dev/null
fi
echo "$name status=$rc process_kib=$peak guest_kib=$guestpeak xz_kib=$xzpeak time_max_rss_kib=$(tail -n1 "/tmp/$name.time")"
EOF
chmod +x "$root/rss/measure.sh"

# The update is in the sandbox's root only for its own run (the root is a
# copy of $root), and moved from there onto the data volume.
run_update() {  # name [emulator]
  local script="set -e; mount -t tmpfs -o size=1200m volume1 /volume1; mv /rss/upd /volume1/upd@te; cd /volume1/upd@te; /rss/measure.sh $1 ${2:+$2 }/volume1/upd@te/updater"
  mv "$tmp/upd-$1" "$root/rss/upd"
  "$native/tools/vexa-sandbox" --tools --tree "$root" "${loops[@]}" --syslog "$tmp/$1.syslog" ${RSS_TRACE:+--env RSS_TRACE=1} -- /bin/sh -c "$script" 2>&1
  mv "$root/rss/upd" "$tmp/upd-$1"
  [ -z "${RSS_KEEP_LOG:-}" ] || cp "$tmp/$1.syslog" "$RSS_KEEP_LOG.$1"
}

run_update native
if [ -n "$armhf" ]; then
  run_update armhf "/rss/clock_guard /usr/bin/qemu-arm -E LD_PRELOAD=/rss/libsyscall_answer.so -E VEXA_SYSCALL_ANSWER='405 any 38'"
  cp "$armhf/updater/updater" "$root/rss/updater-armhf"
  "$native/tools/vexa-sandbox" --tools --tree "$root" -- /bin/sh -c \
    "/rss/measure.sh qemu_true /rss/clock_guard /usr/bin/qemu-arm /rss/true-armhf; /rss/measure.sh qemu_help /rss/clock_guard /usr/bin/qemu-arm /rss/updater-armhf -h" 2>&1
fi
