# Shared by scripts/run and scripts/test.

# Installs the packages of the named lists that are missing, quietly; does
# nothing when all are there. The lists: run (scripts/packages-run: building
# and running the desktop program), demo (scripts/packages-demo: the simulated
# device), test (scripts/packages: the tests).
zuv_install_packages() {
  lists=""
  for l in "$@"; do
    case "$l" in
      test) lists="$lists $ZUV_TOP/scripts/packages" ;;
      *) lists="$lists $ZUV_TOP/scripts/packages-$l" ;;
    esac
  done
  missing=""
  for p in $(cat $lists | grep -v '^#' | grep -v '^$'); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
  # Installing servers may start their system daemons; the tests start their
  # own instances on loopback addresses instead.
  for svc in tftpd-hpa apache2 lighttpd atftpd; do
    if [ -x "/etc/init.d/$svc" ]; then $SUDO "/etc/init.d/$svc" stop >/dev/null 2>&1 || true; fi
  done
}

# Configures and builds one tree: zuv_build DIR [cmake options...]
zuv_build() {
  dir=$1; shift
  cmake -S "$ZUV_TOP" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j"$(nproc)" >"$dir.build.log" 2>&1 \
    || { grep -E 'error|FAILED' "$dir.build.log" | head -50; return 1; }
}

# One line naming how many tests the runs skipped and why, from ctest's JUnit
# files: zuv_skip_summary FILE... A test says why it skips in its output: a
# GoogleTest case on the line after "Skipped", a script in a line "SKIP: ..."
# (or "skipped: ...").
zuv_skip_summary() {
  /usr/bin/python3 - "$@" <<'PY'
import collections, re, sys
import xml.etree.ElementTree as ET
reasons = collections.Counter()
for path in sys.argv[1:]:
    try:
        cases = ET.parse(path).getroot().iter("testcase")
    except (OSError, ET.ParseError):
        continue
    for case in cases:
        if case.get("status") != "notrun":
            continue
        lines = (case.findtext("system-out") or "").splitlines()
        why = "no reason given"
        for i, line in enumerate(lines):
            said = re.match(r"(?i)skip(?:ped)?: *(.+)", line)
            if said:
                why = said.group(1).strip()
                break
            if line.rstrip().endswith(": Skipped") and i + 1 < len(lines):
                why = lines[i + 1].strip()
                break
        # Reasons that differ only in the address they name count together.
        reasons[re.sub(r"\b\d+\.\d+\.\d+\.\d+\b", "an address", why)] += 1
total = sum(reasons.values())
if total == 0:
    print("== no test was skipped")
else:
    parts = "; ".join(f"{n} {why}" for why, n in reasons.most_common())
    print(f"== {total} test{'s' if total != 1 else ''} skipped: {parts}")
PY
}
