#!/bin/sh
# Configures the project with images it cannot serve and expects each
# configuration to stop with the reason; then a good image must configure.
#   bad_image_test.sh SOURCE_DIR WORK_DIR CMAKE
set -u
src=$1; work=$2; cmake=$3
rm -rf "$work"; mkdir -p "$work"
fail=0

# $1 name, $2 expected message part; the image is $work/$1.bin
expect_refusal() {
  out=$("$cmake" -S "$src" -B "$work/build-$1" -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_QT=OFF \
        -DZUV_BUILD_BENCH=OFF -DZUV_FIRMWARE_IMAGE="$work/$1.bin" 2>&1)
  status=$?
  if [ $status -eq 0 ]; then
    echo "FAIL: $1 was accepted"; fail=1
  elif ! printf '%s' "$out" | tr '\n' ' ' | tr -s ' ' | grep -q "$2"; then
    echo "FAIL: $1 refused without the reason '$2':"; printf '%s\n' "$out" | tail -20; fail=1
  else
    echo "ok: $1 refused ($2)"
  fi
}

head -c 127 /dev/zero > "$work/short.bin"
expect_refusal short "cannot be shorter"
# 200 bytes with no zero byte anywhere.
head -c 200 /dev/zero | tr '\0' 'A' > "$work/noterm.bin"
expect_refusal noterm "no zero byte in offsets 92..127"
# A zero byte at offset 91 and 128 only: still none inside 92..127.
{ head -c 91 /dev/zero | tr '\0' 'A'; printf '\000'; head -c 36 /dev/zero | tr '\0' 'B'; printf '\000'; } > "$work/edge.bin"
expect_refusal edge "no zero byte in offsets 92..127"
truncate -s 33553920 "$work/huge.bin"
expect_refusal huge "smaller than 33,553,920"

# The largest image that can be served, with its terminator at offset 127.
{ head -c 127 /dev/zero | tr '\0' 'z'; printf '\000'; } > "$work/ok.bin"
truncate -s 33553919 "$work/ok.bin"
if "$cmake" -S "$src" -B "$work/build-ok" -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_QT=OFF \
     -DZUV_BUILD_BENCH=OFF -DZUV_FIRMWARE_IMAGE="$work/ok.bin" >/dev/null 2>&1; then
  echo "ok: a 33,553,919-byte image with its zero at 127 configures"
else
  echo "FAIL: a servable image was refused"; fail=1
fi
rm -rf "$work"
exit $fail
