#!/bin/sh
# A whole upgrade by zuv-upgrade.exe under Wine: the simulated device asks
# for a password, the robot plays the user, and the device fetches the image
# by TFTP, restarts and shows the new version. Runs in the Wine lab's network
# namespaces (needs root).
#   upgrade_run_test.sh WINE_LAB STATE ZUV_UPGRADE_EXE ROBOT_EXE SIM_DEVICE IMAGE
set -u
lab=$1; state=$2; exe=$3; robot=$4; sim=$5; image=$6
if [ ! -f "$state/device_namespace" ]; then
  echo "skipped: needs root, the device runs in a network namespace of its own"
  exit 77
fi
work=$(mktemp -d /tmp/zuv-wine-run.XXXXXX)
log=$work/device.log
fail=0

"$lab" device "$state" "$sim" --address 10.78.0.2 --log "$log" --password secret \
  --version 4.1.2.5 --restart-ms 500 --store "$work/stored.bin" >"$work/device.out" 2>&1 &
sim_pid=$!
i=0
while [ $i -lt 100 ] && ! grep -q '^ready:' "$log" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
if ! grep -q '^ready:' "$log" 2>/dev/null; then
  echo "the simulated device did not start"; cat "$work/device.out"
  kill "$sim_pid" 2>/dev/null; rm -rf "$work"; exit 1
fi

cat >"$work/script" <<'SCRIPT'
141: click 1028
139: click 1
101: type 1000 "10.78.0.2"; click 1
104: type 1005 "secret"; click 1
103: click 1
111: click 1
SCRIPT
started=$(date +%s)
"$lab" run "$state" "$robot" --timeout 180 "$work/script" "$exe" >"$work/robot.log" 2>&1
status=$?
echo "the run took $(($(date +%s) - started)) s"

kill "$sim_pid" 2>/dev/null
wait "$sim_pid" 2>/dev/null

expect() {  # FILE PATTERN WHAT
  if ! grep -qF -- "$2" "$1"; then echo "FAIL: $3 (no \"$2\")"; fail=1; fi
}
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; fail=1; }
expect "$work/robot.log" 'exit 0' "the program ended with status 0"
if grep -q '^box ' "$work/robot.log"; then echo "FAIL: a message box showed"; fail=1; fi
# The dialogs in the order of an upgrade with a password (the waiting and
# connecting dialogs may come and go faster than the robot looks).
last=0
for id in 141 139 101 104 103 110 111; do
  line=$(grep -n "^open $id " "$work/robot.log" | head -n1 | cut -d: -f1)
  if [ -z "$line" ] || [ "$line" -le "$last" ]; then
    echo "FAIL: dialog $id not opened after the one before"; fail=1
  else
    last=$line
  fi
done
expect "$work/robot.log" 'text 103 1004 "4.1.2.5"' "the confirm dialog shows the old version"
expect "$work/robot.log" 'open 111 "ZUV@10.78.0.2 Upgrade Successful!"' "the success title"
expect "$work/robot.log" 'text 111 1004 "4.1.2.7-sample"' "the success dialog shows the new version"
expect "$log" 'request "/admin/upgrade?tftp://10.78.0.1:69/zuv' "the upgrade request names the PC's TFTP server"
expect "$log" "fetched $(wc -c <"$image") bytes" "the device fetched the whole image"
expect "$log" 'restarting' "the device restarted"
expect "$log" 'back' "the device came back"
if ! cmp -s "$image" "$work/stored.bin"; then echo "FAIL: the stored image differs from the embedded one"; fail=1; fi

if [ $fail -ne 0 ]; then
  echo "--- robot"; cat "$work/robot.log"
  echo "--- device"; cat "$log"; cat "$work/device.out"
else
  grep -v '^title 110 ' "$work/robot.log"
fi
rm -rf "$work"
exit $fail
