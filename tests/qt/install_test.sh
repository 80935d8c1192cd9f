#!/bin/sh
# Installs the built program into a temporary prefix and checks what a user
# gets: the program with cap_net_bind_service (which reaches a process of an
# ordinary user), the desktop entry and icon; then builds the Debian package
# and checks its files, dependencies and the script that grants the
# capability. Needs root for setcap: skips (77) without it.
# Usage: install_test.sh BUILD_DIR WORK_DIR CMAKE
set -eu
build=$1
work=$2
cmake=$3
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: granting a capability needs root"; exit 77; fi
for tool in setcap getcap setpriv dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing"; exit 77; }
done
fail() { echo "FAIL: $*"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
bin="$prefix/bin/zuv-upgrade"
[ -x "$bin" ] || fail "no $bin"
grep -q '^Exec=zuv-upgrade$' "$prefix/share/applications/zuv-upgrade.desktop" || fail "desktop entry"
grep -q '^Icon=zuv-upgrade$' "$prefix/share/applications/zuv-upgrade.desktop" || fail "desktop icon name"
png="$prefix/share/icons/hicolor/32x32/apps/zuv-upgrade.png"
[ "$(head -c 4 "$png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "icon is no PNG"
getcap "$bin" | grep -q 'cap_net_bind_service[=+]*ep' || fail "no capability: $(getcap "$bin")"

# The capability is effective in a process of an unprivileged user.
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i HOME=/tmp QT_QPA_PLATFORM=offscreen "$bin" >"$work/run.log" 2>&1 &
pid=$!
capeff=""
i=0
while [ $i -lt 100 ]; do
  if [ -r "/proc/$pid/status" ] && grep -q "^Name:.*zuv-upgrade" "/proc/$pid/status"; then
    capeff=$(awk '/^CapEff/ {print $2}' "/proc/$pid/status")
    uid=$(awk '/^Uid/ {print $2}' "/proc/$pid/status")
    break
  fi
  i=$((i + 1))
  sleep 0.05
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -n "$capeff" ] || { cat "$work/run.log"; fail "the installed program did not start"; }
[ "$uid" = "$(id -u nobody)" ] || fail "ran as uid $uid"
[ $(( 0x$capeff & 0x400 )) -ne 0 ] || fail "cap_net_bind_service not effective (CapEff $capeff)"

# The Debian package.
cpack=$(dirname "$cmake")/cpack
(cd "$build" && "$cpack" -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb | head -1)
[ -f "$deb" ] || fail "no package"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/zuv-upgrade ./usr/share/applications/zuv-upgrade.desktop \
         ./usr/share/icons/hicolor/32x32/apps/zuv-upgrade.png; do
  echo "$contents" | grep -q " $f\$" || fail "package lacks $f"
done
dpkg-deb -f "$deb" Depends | grep -q libcap2-bin || fail "package does not depend on libcap2-bin"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "package does not depend on Qt"
dpkg-deb -I "$deb" postinst | grep -q 'setcap cap_net_bind_service=+ep /usr/bin/zuv-upgrade' || fail "postinst"
echo "install, capability and package: ok"
