#!/bin/bash
# Installs the build tree into temporary prefixes, component by component and
# whole, and checks what each holds; then builds the example against the
# installed tree with pkg-config only, and a small CMake project with
# find_package(vlibc), and runs both.
#
#   install_test.sh BUILD_DIR SOURCE_DIR C_COMPILER PKG_CONFIG_DIRS [TOOLCHAIN_FILE EMULATOR]
#
# PKG_CONFIG_DIRS: where pkg-config finds ICU and libcrypt for the target.
# VEXA_EXAMPLE_FLAGS (environment): compiler and linker flags the example needs
# to link against this build's libraries (the sanitizers of a test build).
set -euo pipefail
xflags=${VEXA_EXAMPLE_FLAGS:-}
build=$1 src=$2 cc=$3 pcdirs=$4 toolchain=${5:-} emu=${6:-}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexa-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A development link (lib*.so) points at the runtime component's file, so it
# may dangle in a prefix that holds the dev component alone.
has() { for f in "${@:2}"; do [ -e "$1/$f" ] || [ -L "$1/$f" ] || fail "$1 lacks $f"; done; }
lacks() { for f in "${@:2}"; do [ ! -e "$1/$f" ] || fail "$1 holds $f"; done; }
run() { if [ -n "$emu" ]; then "$emu" "$@"; else "$@"; fi; }

for c in runtime dev tools simulator; do
  cmake --install "$build" --prefix "$tmp/$c" --component "$c" >/dev/null
done
cmake --install "$build" --prefix "$tmp/all" >/dev/null

libs=(vlibc)
[ -e "$build/scheduler" ] && libs+=(vexasched)
[ -e "$build/settings" ] && libs+=(vexasettings)

has "$tmp/runtime" bin/updater bin/vexabkpsendmail bin/vexaupdate-plan share/man/man8/updater.8 \
  share/man/man8/vexabkpsendmail.8 share/man/man8/vexaupdate-plan.8
for l in "${libs[@]}"; do has "$tmp/runtime" "lib/lib$l.so.1"; done
# A runtime install never brings a stand-in of the appliance's closed libraries.
lacks "$tmp/runtime" lib/libvexaappliance.so bin/mkupdate include lib/libvlibc.a lib/libvlibc.so
# Nor does the settings library carry one: it calls the appliance's
# management library (the simulator component's stand-in here).
if [ -e "$tmp/runtime/lib/libvexasettings.so.1" ]; then
  defined=$(readelf --dyn-syms -W "$tmp/runtime/lib/libvexasettings.so.1" | awk '$7 != "UND" {print $8}')
  grep -Ex 'VEXAFirewallReload|VEXAServiceIsPortConflict' <<<"$defined" &&
    fail "libvexasettings.so holds appliance stand-ins"
  grep -q 'NEEDED.*\[libvexaappliance.so\]' <<<"$(readelf -d "$tmp/runtime/lib/libvexasettings.so.1")" ||
    fail "libvexasettings.so does not need libvexaappliance.so"
fi

has "$tmp/dev" include/vlibc/keyvalue.h include/vlibc/error.h lib/cmake/vlibc/vlibcConfig.cmake \
  lib/cmake/vlibc/vlibcConfigVersion.cmake share/man/man3/libvlibc.3
for l in "${libs[@]}"; do
  has "$tmp/dev" "lib/lib$l.a" "lib/lib$l.so" "lib/pkgconfig/$l.pc" "share/man/man3/lib$l.3"
done
lacks "$tmp/dev" bin

has "$tmp/tools" bin/mkupdate bin/mkappliance bin/mkfis bin/vexacksum bin/vexa-sandbox share/man/man1/mkupdate.1 \
  share/man/man1/mkappliance.1 share/man/man1/mkfis.1 share/man/man1/vexacksum.1 share/man/man1/vexa-sandbox.1 \
  share/vexa/previous-system/etc/vexainfo.conf
lacks "$tmp/tools" lib
has "$tmp/simulator" lib/libvexaappliance.so share/vexa/appliance-root/bin/get_key_value \
  share/vexa/appliance-root/usr/bin/cksum
lacks "$tmp/simulator" bin

# A plain install holds everything, stand-ins included: the simulated appliance
# runs from it (vexabkpsendmail finds its libraries through $ORIGIN/../lib).
for c in runtime dev tools simulator; do
  (cd "$tmp/$c" && find . -type f -o -type l) | while read -r f; do
    [ -e "$tmp/all/$f" ] || echo "FAIL: the full install lacks $f of $c"
  done
done | tee "$tmp/missing"
[ ! -s "$tmp/missing" ] || failures=$((failures + 1))
run "$tmp/all/bin/vexabkpsendmail" || fail "the installed vexabkpsendmail does not start"
# The installed tools work from the prefix: mkappliance with its FIS writer,
# vexa-sandbox with the stand-in tools installed beside it (a marker added to
# the installed copy shows it is that copy, not the source tree's).
"$tmp/all/bin/mkappliance" --out "$tmp/appliance" --model standard >/dev/null &&
  [ -s "$tmp/appliance/root/dev/mtd0" ] && [ -s "$tmp/appliance/root/usr/vexa/etc/smb.conf" ] ||
  fail "the installed mkappliance does not make an appliance with its previous system"
touch "$tmp/all/share/vexa/appliance-root/bin/installed-copy"
run "$tmp/all/bin/vexa-sandbox" --tools -- test -x /bin/get_key_value -a -e /bin/installed-copy ||
  fail "the installed vexa-sandbox does not use the installed stand-in tools"
# Every installed man page formats without a warning; those of the programs
# people run by hand have examples.
for page in "$tmp"/all/share/man/man*/*; do
  man --warnings -l "$page" 2>&1 >/dev/null | grep . && fail "${page##*/} has troff warnings"
done
pages=(man8/updater.8 man1/mkupdate.1 man1/mkappliance.1 man1/mkfis.1 man1/vexacksum.1 man1/vexa-sandbox.1)
[ -e "$build/scheduler" ] && pages+=(man3/libvexasched.3)
[ -e "$build/settings" ] && pages+=(man3/libvexasettings.3)
for page in "${pages[@]}"; do
  grep -q '^\.SH EXAMPLES' "$tmp/all/share/man/$page" || fail "${page#*/} has no EXAMPLES section"
done
# The C program of a library page's EXAMPLES (its first .EX block), as the reader copies it.
man_example() {
  awk '/^\.SH EXAMPLES/ {ex = 1} ex && /^\.EE/ {exit} ex && go {print} ex && /^\.EX/ {go = 1}' "$1" |
    sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e 's/^\\&//'
}

# The example, with pkg-config only.
export PKG_CONFIG_LIBDIR="$tmp/all/lib/pkgconfig:$pcdirs"
unset PKG_CONFIG_PATH
# shellcheck disable=SC2046
# shellcheck disable=SC2086
"$cc" -Wall -Wextra -Werror $xflags -o "$tmp/settings_file" "$src/examples/settings_file.c" \
  $(pkg-config --cflags --libs vlibc) -Wl,-rpath,"$tmp/all/lib" || fail "the example does not build"
out=$(run "$tmp/settings_file" "$tmp/settings.conf" hostname vexa-nas) || fail "the example failed"
[ "$out" = "hostname=vexa-nas" ] || fail "the example printed '$out'"
[ "$(cat "$tmp/settings.conf")" = 'hostname="vexa-nas"' ] || fail "settings file: $(cat "$tmp/settings.conf")"
grep -q -- -licuuc <<<"$(pkg-config --static --libs vlibc)" || fail "vlibc.pc lacks its private ICU dependency"
# A C program links the static library with the C compiler and pkg-config
# --static alone (a prefix without the shared library, so the archive is used):
# the .pc file brings ICU, libcrypt and the C++ runtime.
mkdir -p "$tmp/static"
cp -a "$tmp/all/include" "$tmp/all/lib" "$tmp/static/"
rm -f "$tmp/static"/lib/lib*.so*
# shellcheck disable=SC2046
# shellcheck disable=SC2086
"$cc" -Wall -Wextra -Werror $xflags -o "$tmp/settings_file_static" "$src/examples/settings_file.c" \
  $(PKG_CONFIG_LIBDIR="$tmp/static/lib/pkgconfig:$pcdirs" pkg-config --cflags --static --libs vlibc) ||
  fail "a C program does not link libvlibc.a with pkg-config --static"
if [ -x "$tmp/settings_file_static" ]; then
  readelf -d "$tmp/settings_file_static" | grep -q 'NEEDED.*libvlibc' &&
    fail "the static example needs libvlibc.so"
  out=$(run "$tmp/settings_file_static" "$tmp/static.conf" hostname static) || fail "the static example failed"
  [ "$out" = "hostname=static" ] || fail "the static example printed '$out'"
fi
for l in "${libs[@]}"; do pkg-config --exists "$l" || fail "pkg-config does not find $l"; done
# The examples of libvexasched(3) and libvexasettings(3) build as their pages say; the
# settings one (which touches no file) runs and prints what its page says.
for l in vexasched vexasettings; do
  [[ " ${libs[*]} " == *" $l "* ]] || continue
  man_example "$tmp/all/share/man/man3/lib$l.3" > "$tmp/$l-example.c"
  # shellcheck disable=SC2046
  # shellcheck disable=SC2086
  "$cc" -Wall -Wextra -Werror $xflags -o "$tmp/$l-example" "$tmp/$l-example.c" \
    $(pkg-config --cflags --libs "$l" vlibc) -Wl,-rpath,"$tmp/all/lib" ||
    fail "the example of lib$l(3) does not build"
done
# The scheduler's stores a task: run in the installed vexa-sandbox, on a root with the
# appliance's task-store directory and an empty crontab (natively only: the sandbox
# would start the example's program without the emulator).
if [ -x "$tmp/vexasched-example" ] && [ -z "$emu" ]; then
  mkdir -p "$tmp/schedroot/opt/bin" "$tmp/schedroot/opt/lib" "$tmp/schedroot/usr/vexa/etc" \
    "$tmp/schedroot/etc"
  : > "$tmp/schedroot/etc/crontab"
  cp "$tmp/vexasched-example" "$tmp/schedroot/opt/bin/nightly"
  cp -a "$tmp/all/lib/"lib*.so* "$tmp/schedroot/opt/lib/"
  out=$("$tmp/all/bin/vexa-sandbox" --tools --tree "$tmp/schedroot" --env LD_LIBRARY_PATH=/opt/lib \
        -- sh -c '/opt/bin/nightly && cat /etc/crontab') || fail "the libvexasched(3) example failed: $out"
  grep -Eq '^task 1 runs next at [0-9]{4}-[0-9]{2}-[0-9]{2} 03:30$' <<<"$out" ||
    fail "the libvexasched(3) example printed '$out'"
  grep -q "$(printf '^30\t3\t\\*\t\\*\t\\*\troot\t')" <<<"$out" ||
    fail "the libvexasched(3) example's task is not in the crontab: '$out'"
fi
if [ -x "$tmp/vexasettings-example" ]; then
  out=$(run "$tmp/vexasettings-example" 192.168.1.10 255.255.255.0) || fail "the libvexasettings(3) example failed"
  [ "$out" = "192.168.1.10/24" ] || fail "the libvexasettings(3) example printed '$out'"
fi

# find_package(vlibc), shared and static.
mkdir -p "$tmp/proj"
cp "$src/examples/settings_file.c" "$tmp/proj/"
cat > "$tmp/proj/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
# A C-only project: the static target brings the C++ runtime itself.
project(uses_vlibc C)
find_package(vlibc 1.0 REQUIRED)
add_executable(settings_shared settings_file.c)
target_link_libraries(settings_shared PRIVATE vlibc::vlibc)
add_executable(settings_static settings_file.c)
target_link_libraries(settings_static PRIVATE vlibc::vlibc_static)
CMAKE
args=(-S "$tmp/proj" -B "$tmp/proj/build" -DCMAKE_PREFIX_PATH="$tmp/all"
      -DCMAKE_C_FLAGS="$xflags" -DCMAKE_CXX_FLAGS="$xflags" -DCMAKE_EXE_LINKER_FLAGS="$xflags")
[ -n "$toolchain" ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
if cmake "${args[@]}" >"$tmp/cmake.log" 2>&1 && cmake --build "$tmp/proj/build" >>"$tmp/cmake.log" 2>&1; then
  for p in settings_shared settings_static; do
    out=$(run "$tmp/proj/build/$p" "$tmp/cmake.conf" model "$p") || fail "$p failed"
    [ "$out" = "model=$p" ] || fail "$p printed '$out'"
  done
else
  cat "$tmp/cmake.log"
  fail "find_package(vlibc) project does not build"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install components, pkg-config files, CMake package, example and man pages: all checks passed"
