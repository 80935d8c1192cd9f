#!/bin/sh
# The dialogs at 100, 150 and 200 % display scale under Wine: the lab's
# LogPixels set to each in turn, and the scale check run in a new process
# (a process takes the scale when it starts). The lab is left at 96.
#   dpi_test.sh WINE_LAB STATE DPI_TESTS_EXE
set -u
lab=$1; state=$2; exe=$3
out=$(mktemp /tmp/zuv-dpi-test.XXXXXX)
trap '"$lab" dpi "$state" 96; rm -f "$out"' EXIT
fail=0
for dpi in 96 144 192; do
  "$lab" dpi "$state" "$dpi" || exit $?
  echo "== $dpi dpi"
  "$lab" run "$state" "$exe" --dpi "$dpi" >"$out" 2>&1
  status=$?
  tr -d '\r' <"$out" | grep -v '^\[ *\(RUN\|OK\) *\]'
  [ $status -eq 0 ] || fail=1
done
exit $fail
