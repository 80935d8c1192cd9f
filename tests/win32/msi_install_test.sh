#!/bin/sh
# The installer under Wine, in the lab's prefix (made fresh for the test run):
#
#   msi_install_test.sh install WINE_LAB STATE MSI PROGRAM_EXE RECORDER ICON
#       installs version N with msiexec /i /qn: the program under Program
#       Files, the Start-menu entry, the Apps & features entry, and the
#       firewall rule's netsh calls with the installed program's path;
#   msi_install_test.sh upgrade-and-remove WINE_LAB STATE MSI NEXT_MSI PROGRAM_EXE
#       installs version N+1 over it (one entry, the newer; version N then
#       refuses to go over it), then removes it as Apps & features does (its
#       uninstall command, quiet): files, entry, Start-menu entry, registry
#       and the rule go.
#
# Wine's netsh does nothing, so RECORDER (zuv-record-call.exe) stands in for
# it and records each call in netsh.exe.log beside it. What the package says
# of itself (codes, names, version) is read from it with msiinfo.
set -u
mode=$1; lab=$2; state=$3; msi=$4
[ -f "$state/env" ] || { echo "skipped: no Wine lab"; exit 77; }
. "$state/env"
fail=0
say_fail() { echo "FAIL: $*"; fail=1; }
check() {  # WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || say_fail "$1: \"$2\", expected \"$3\""
}

property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v k="$2" '$1 == k { print $2 }'; }
product=$(property "$msi" ProductName)
maker=$(property "$msi" Manufacturer)
program=$(msiinfo export "$msi" File | tr -d '\r' | awk -F'\t' '$1 == "ProgramExe" { print $3 }')
shortcut=$(msiinfo export "$msi" Shortcut | tr -d '\r' | awk -F'\t' '$1 == "ProgramShortcut" { print $3 }')
folder="C:\\Program Files\\$product"
folder_here="$WINEPREFIX/drive_c/Program Files/$product"
netsh_log="$WINEPREFIX/drive_c/windows/system32/netsh.exe.log"
rule="name=\"$product\" program=\"$folder\\$program\""
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

wine_run() { "$lab" run "$state" "$@" | tr -d '\r'; }
# Runs msiexec by its path (by name, Wine would not wait for it to end).
msiexec() { "$lab" run "$state" 'C:\windows\system32\msiexec.exe' "$@"; }
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# A value of a registry key, or nothing.
reg_value() { wine_run 'C:\windows\system32\reg.exe' query "$1" /v "$2" 2>/dev/null | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }
# The Apps & features entries of this product: "{code} version" lines.
entries() {
  wine_run 'C:\windows\system32\reg.exe' query "$uninstall_key" 2>/dev/null | grep '{' |
    while read -r key; do
      if [ "$(reg_value "$key" DisplayName)" = "$product" ]; then
        echo "${key##*\\} $(reg_value "$key" DisplayVersion)"
      fi
    done
}
# The Start-menu entries of the product's name, wherever Wine put them (the
# user's Start menu: Wine puts a per-machine package's shortcuts there).
shortcuts() { find "$WINEPREFIX/drive_c" -name "$shortcut.lnk" 2>/dev/null; }
netsh_calls() { sed -e 's/\r$//' -e 's/^[^ ]*netsh.exe //' "$netsh_log" 2>/dev/null; }
expect_call() {  # NUMBER START-OF-CALL (the Nth recorded netsh call)
  got=$(netsh_calls | sed -n "$1p")
  case "$got" in
    "$2"*) ;;
    *) say_fail "netsh call $1 is \"$got\", expected \"$2...\"" ;;
  esac
}
expect_program() {  # the installed program is the built one
  cmp -s "$folder_here/$program" "$1" || say_fail "no $folder\\$program, or not the built one"
}

case "$mode" in
install)
  exe=$5; recorder=$6; icon=$7
  [ -z "$(entries)" ] || say_fail "the product is installed before the test: $(entries)"
  # The recorder as the system's netsh, loaded instead of Wine's own.
  cp "$recorder" "$WINEPREFIX/drive_c/windows/system32/netsh.exe"
  rm -f "$netsh_log"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\n"netsh.exe"="native"\n' \
    >"$state/netsh.reg"
  "$lab" run "$state" regedit /S "$state/netsh.reg"

  msiexec /i "$(windows_path "$msi")" /qn
  check "msiexec /i exit status" "$?" 0
  expect_program "$exe"
  # Apps & features: one entry, with the version, maker, folder and icon.
  code=$(property "$msi" ProductCode)
  check "Apps & features" "$(entries)" "$code $(property "$msi" ProductVersion)"
  key="$uninstall_key\\$code"
  check "publisher" "$(reg_value "$key" Publisher)" "$maker"
  check "install location" "$(reg_value "$key" InstallLocation)" "$folder\\"
  check "removable with its uninstall command" "$(reg_value "$key" UninstallString)" "MsiExec.exe /X$code"
  product_icon=$(wine_run 'C:\windows\system32\reg.exe' query 'HKCR\Installer\Products' /s |
    awk -v p="$product" '/ProductName/ { name = $0; sub(/^ *ProductName *REG_SZ */, "", name) }
                         /ProductIcon/ { icon = $0; sub(/^ *ProductIcon *REG_SZ */, "", icon) }
                         /^HKEY/ { if (name == p && icon != "") print icon; name = ""; icon = "" }
                         END { if (name == p && icon != "") print icon }')
  icon_here="$WINEPREFIX/drive_c/$(printf '%s' "${product_icon#C:\\}" | tr '\\' '/')"
  if [ -z "$product_icon" ] || ! cmp -s "$icon_here" "$icon"; then
    say_fail "the entry's icon \"$product_icon\" is not the program's"
  fi
  # The Start-menu entry starts the installed program and shows its icon.
  found=$(shortcuts)
  check "Start-menu entries" "$(printf '%s\n' "$found" | grep -c .)" 1
  if [ -n "$found" ]; then
    strings "$found" | grep -qxF "$folder\\$program" || say_fail "the Start-menu entry does not start $folder\\$program"
    strings -el "$found" | grep -q 'ProgramIcon\.ico$' || say_fail "the Start-menu entry has not the program's icon"
  fi
  # The firewall rule for the installed program: any old one cleared, then
  # added.
  check "netsh calls" "$(netsh_calls | grep -c .)" 2
  expect_call 1 "advfirewall firewall delete rule $rule"
  expect_call 2 "advfirewall firewall add rule $rule dir=in action=allow protocol=UDP remoteip=LocalSubnet profile=any"
  ;;
upgrade-and-remove)
  next_msi=$5; exe=$6
  code=$(property "$msi" ProductCode)
  next_code=$(property "$next_msi" ProductCode)
  check "before the upgrade" "$(entries)" "$code $(property "$msi" ProductVersion)"
  rm -f "$netsh_log"
  msiexec /i "$(windows_path "$next_msi")" /qn
  check "msiexec /i of the next version: exit status" "$?" 0
  # One entry, the newer version; the program and one Start-menu entry.
  check "Apps & features after the upgrade" "$(entries)" "$next_code $(property "$next_msi" ProductVersion)"
  expect_program "$exe"
  check "Start-menu entries after the upgrade" "$(shortcuts | grep -c .)" 1
  # The older version's removal deletes its rule; the newer one's install
  # clears and adds its own.
  check "netsh calls of the upgrade" "$(netsh_calls | grep -c .)" 3
  expect_call 1 "advfirewall firewall delete rule $rule"
  expect_call 2 "advfirewall firewall delete rule $rule"
  expect_call 3 "advfirewall firewall add rule $rule dir=in action=allow"
  # The older version does not go over the newer one.
  if msiexec /i "$(windows_path "$msi")" /qn; then say_fail "version N installed over N+1"; fi
  check "Apps & features after trying N again" "$(entries)" \
    "$next_code $(property "$next_msi" ProductVersion)"

  # Removal as Apps & features does it: the entry's uninstall command.
  rm -f "$netsh_log"
  uninstall=$(reg_value "$uninstall_key\\$next_code" UninstallString)
  case "$uninstall" in
    "MsiExec.exe /X{"*"}") msiexec /x "${uninstall#MsiExec.exe /X}" /qn
                           check "msiexec /x exit status" "$?" 0 ;;
    *) say_fail "no uninstall command: \"$uninstall\"" ;;
  esac
  check "Apps & features after the removal" "$(entries)" ""
  [ ! -e "$folder_here" ] || say_fail "$folder is still there: $(ls "$folder_here")"
  check "Start-menu entries after the removal" "$(shortcuts)" ""
  if "$lab" run "$state" 'C:\windows\system32\reg.exe' query "HKLM\\Software\\$maker" >/dev/null 2>&1; then
    say_fail "the maker's registry key HKLM\\Software\\$maker is still there"
  fi
  [ ! -e "$WINEPREFIX/drive_c/windows/Installer/$next_code" ] ||
    say_fail "the installer's copy of the icon is still there"
  check "netsh calls of the removal" "$(netsh_calls | grep -c .)" 1
  expect_call 1 "advfirewall firewall delete rule $rule"
  ;;
*)
  echo "usage: msi_install_test.sh install|upgrade-and-remove ..."
  exit 2
  ;;
esac
if [ $fail -eq 0 ]; then echo "$mode: as it should be"; else echo "--- netsh calls"; netsh_calls; fi
exit $fail
