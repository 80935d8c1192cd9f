#!/bin/sh
# Installs the built program into a temporary prefix and checks what a user
# gets: the program with cap_net_bind_service (which reaches a process of an
# ordinary user), the desktop entry, icons, manual page and metadata (through
# their validators); then builds the Debian package, has lintian check it
# (no error, no warning), installs it with dpkg -i into a scratch root (an
# overlay of this machine's file system in a mount namespace of its own, gone
# when the test ends) and checks the capability on the installed program.
# Needs root for setcap: skips (77) without it.
# Usage: install_test.sh BUILD_DIR WORK_DIR CMAKE
#        install_test.sh --start-as-nobody PROGRAM [PREFIX...]
#   (inner step: starts PROGRAM as nobody, behind the optional command
#   PREFIX such as a chroot, and prints its uid and effective capabilities)
set -eu
if [ "${1-}" = "--start-as-nobody" ]; then
  shift
  program=$1
  shift
  "$@" setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env -i HOME=/tmp QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>&1 &
  pid=$!
  # chroot, setpriv and env each replace themselves, so the program keeps
  # the first process id; it is read once it runs under its own name.
  found=""
  i=0
  while [ $i -lt 100 ] && [ -z "$found" ]; do
    if grep -q "^Name:.*zuv-upgrade" "/proc/$pid/status" 2>/dev/null; then
      found=$(awk '/^Uid/ {u = $2} /^CapEff/ {c = $2} END {print u, c}' "/proc/$pid/status")
    fi
    i=$((i + 1))
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$found"
  exit 0
fi
self=$(readlink -f "$0")
build=$1
work=$2
cmake=$3
if [ "$(id -u)" -ne 0 ]; then echo "SKIP: granting a capability needs root"; exit 77; fi
for tool in setcap getcap setpriv dpkg-deb lintian appstreamcli desktop-file-validate unshare; do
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
desktop-file-validate "$prefix/share/applications/zuv-upgrade.desktop" || fail "desktop entry not valid"
for size in 16 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/zuv-upgrade.png"
  [ "$(head -c 4 "$png" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "no PNG icon at $size pixels"
  # The picture is as large as its folder says (width and height in the header).
  [ "$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')" = "$size $size" ] ||
    fail "the $size-pixel icon has another size"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/zuv-upgrade.svg" || fail "no scalable icon"
appstreamcli validate --no-net "$prefix/share/metainfo/com.kelvro.zuv_upgrade.metainfo.xml" ||
  fail "AppStream metadata not valid"
gzip -dc "$prefix/share/man/man1/zuv-upgrade.1.gz" | grep -q 'cap_net_bind_service' || fail "manual page"
getcap "$bin" | grep -q 'cap_net_bind_service[=+]*ep' || fail "no capability: $(getcap "$bin")"

# The capability is effective in a process of an unprivileged user. The
# build folder may lie where nobody cannot reach (under /root, say), so the
# prefix is shown at a reachable path in a mount namespace of its own: a
# bind mount keeps the file system and its mount flags, so a folder mounted
# nosuid still loses the capability here, as it would for a user.
seen=$(unshare --mount --propagation private sh -eu -c '
  self=$1; prefix=$2
  mount -t tmpfs -o mode=755 zuv-install-test /mnt
  mkdir /mnt/prefix
  mount --bind "$prefix" /mnt/prefix
  "$self" --start-as-nobody /mnt/prefix/bin/zuv-upgrade
' install "$self" "$prefix") || fail "could not start the installed program as nobody"
[ -n "$seen" ] || fail "the installed program did not start"
uid=${seen% *}
capeff=${seen#* }
[ "$uid" = "$(id -u nobody)" ] || fail "ran as uid $uid"
[ $(( 0x$capeff & 0x400 )) -ne 0 ] || fail "cap_net_bind_service not effective (CapEff $capeff)"

# The Debian package.
cpack=$(dirname "$cmake")/cpack
(cd "$build" && "$cpack" -G DEB -B "$work/pkg") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb | head -1)
[ -f "$deb" ] || fail "no package"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/zuv-upgrade ./usr/share/applications/zuv-upgrade.desktop \
         ./usr/share/icons/hicolor/32x32/apps/zuv-upgrade.png ./usr/share/man/man1/zuv-upgrade.1.gz \
         ./usr/share/doc/zuv-upgrade/copyright ./usr/share/doc/zuv-upgrade/changelog.gz \
         ./usr/share/metainfo/com.kelvro.zuv_upgrade.metainfo.xml; do
  echo "$contents" | grep -q " $f\$" || fail "package lacks $f"
done
dpkg-deb -f "$deb" Depends | grep -q libcap2-bin || fail "package does not depend on libcap2-bin"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "package does not depend on Qt"
dpkg-deb -I "$deb" postinst | grep -q 'setcap cap_net_bind_service=+ep /usr/bin/zuv-upgrade' || fail "postinst"

# lintian: no error and no warning (notes and informational tags may stand).
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
cat "$work/lintian.log"
if grep -q '^[EW]: ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi

# dpkg -i into a scratch root: this machine's files under an overlay whose
# changes go to the work folder, in a mount namespace that ends with the
# check. dpkg runs the package's postinst there, which grants the capability.
scratch="$work/scratch"
mkdir -p "$scratch/upper" "$scratch/work" "$scratch/root"
unshare --mount --propagation private sh -eu -c '
  s=$1; deb=$2; self=$3
  mount -t overlay overlay -o "lowerdir=/,upperdir=$s/upper,workdir=$s/work" "$s/root"
  mount -t proc proc "$s/root/proc"
  cp "$deb" "$s/root/tmp/zuv-upgrade.deb"
  chroot "$s/root" dpkg -i /tmp/zuv-upgrade.deb >"$s/dpkg.log" 2>&1 || { cat "$s/dpkg.log"; exit 1; }
  chroot "$s/root" getcap /usr/bin/zuv-upgrade >"$s/getcap.log"
  "$self" --start-as-nobody /usr/bin/zuv-upgrade chroot "$s/root" >"$s/seen"
' scratch "$scratch" "$deb" "$self" || fail "dpkg -i into the scratch root"
grep -q 'cap_net_bind_service[=+]*ep' "$scratch/getcap.log" ||
  fail "the installed program lacks the capability: $(cat "$scratch/getcap.log")"
seen=$(cat "$scratch/seen")
[ -n "$seen" ] || fail "the installed program did not start"
capeff=${seen#* }
[ $(( 0x$capeff & 0x400 )) -ne 0 ] || fail "cap_net_bind_service not effective in the installed program (CapEff $capeff)"
echo "install, validators, package, lintian and the installed capability: ok"
