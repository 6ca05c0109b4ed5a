#!/bin/sh
# run-interrupt-campaign fails when a run ended other than old or new, when
# a saved copy went bad, or when the test failed; it passes a clean table.
# A stand-in for the test program prints the table of each case.
script=$1
dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/tests"
fail=0
check() {  # expected exit (0 or 1), the table line, the stand-in's exit
  printf '#!/bin/sh\necho "%s"\nexit %s\n' "$2" "$3" >"$dir/tests/updater_tests"
  chmod +x "$dir/tests/updater_tests"
  "$script" "$dir" StandardFlash >/dev/null 2>&1
  rc=$?
  if [ "$rc" -ne "$1" ]; then
    echo "FAIL: [$2] exit $3: campaign exit $rc, expected $1"
    fail=1
  fi
}
good='CAMPAIGN standard       rerun         ops  20  runs  20  old   0  new  20  other 0  bad saves 0'
check 0 "$good" 0
check 1 'CAMPAIGN standard       rerun         ops  20  runs  20  old   0  new  19  other 1  bad saves 0' 0
check 1 'CAMPAIGN standard       rollback      ops  20  runs  20  old  20  new   0  other 0  bad saves 2' 0
check 1 "$good" 1
check 1 'no table' 0
exit $fail
