#!/bin/sh
# The installer's tables, read back with msiinfo: what Windows Installer acts
# on. Two builds of it, version N and N+1, must share the upgrade code and
# differ in the product code; the firewall rule's custom actions run deferred
# and not impersonated, each with its rollback before it, on install and on
# removal.
#   msi_tables_test.sh MSI VERSION NEXT_MSI NEXT_VERSION PRODUCT MAKER PROGRAM_FILE SHORTCUT ICON
set -u
msi=$1; version=$2; next_msi=$3; next_version=$4
product=$5; maker=$6; program=$7; shortcut=$8; icon=$9
work=$(mktemp -d /tmp/zuv-msi-tables.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1  # msiinfo writes a table's binary cells to files here
fail=0
check() {  # WHAT ACTUAL EXPECTED
  if [ "$2" != "$3" ]; then echo "FAIL: $1: \"$2\", expected \"$3\""; fail=1; fi
}
# A table's rows, tab-separated, without the three header lines.
rows() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4; }
# Column COL (1-based) of the row whose first column is KEY.
cell() { rows "$1" "$2" | awk -F'\t' -v k="$3" -v c="$4" '$1 == k { print $c }'; }
property() { cell "$1" Property "$2" 2; }
sequence() { cell "$msi" InstallExecuteSequence "$1" 3; }
condition() { cell "$msi" InstallExecuteSequence "$1" 2; }
is_before() {  # WHAT ACTION1 ACTION2
  a=$(sequence "$2"); b=$(sequence "$3")
  if [ -z "$a" ] || [ -z "$b" ] || [ "$a" -ge "$b" ]; then
    echo "FAIL: $1: $2 ($a) is not before $3 ($b)"; fail=1
  fi
}

for f in "$msi" "$next_msi"; do
  msiinfo tables "$f" >/dev/null || { echo "FAIL: msiinfo cannot read $f"; exit 1; }
done
check "x64 package" "$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')" "x64;1033"
check "version" "$(property "$msi" ProductVersion)" "$version"
check "next version" "$(property "$next_msi" ProductVersion)" "$next_version"
check "product name" "$(property "$msi" ProductName)" "$product"
check "maker" "$(property "$msi" Manufacturer)" "$maker"
check "per-machine" "$(property "$msi" ALLUSERS)" "1"
check "icon of the Apps & features entry" "$(property "$msi" ARPPRODUCTICON)" "ProgramIcon.ico"
check "the icon is in the package" "$(rows "$msi" Icon | cut -f1)" "ProgramIcon.ico"
cmp -s Icon/Icon.ProgramIcon.ico "$icon" || { echo "FAIL: the package's icon is not the program's"; fail=1; }
check "one upgrade code for both versions" "$(property "$next_msi" UpgradeCode)" \
  "$(property "$msi" UpgradeCode)"
if [ "$(property "$msi" ProductCode)" = "$(property "$next_msi" ProductCode)" ]; then
  echo "FAIL: versions $version and $next_version share the product code"; fail=1
fi

# Under Program Files (64-bit), in a folder of the product's name.
check "install folder" "$(cell "$msi" Directory INSTALLFOLDER 2)/$(cell "$msi" Directory INSTALLFOLDER 3)" \
  "ProgramFiles64Folder/$product"
check "the program's file" "$(cell "$msi" File ProgramExe 3)" "$program"
check "64-bit component" "$(( $(cell "$msi" Component Program 4) & 256 ))" "256"
# The Start-menu entry with the program's icon.
check "shortcut folder" "$(cell "$msi" Shortcut ProgramShortcut 2)" "ProgramMenuFolder"
check "shortcut name" "$(cell "$msi" Shortcut ProgramShortcut 3)" "$shortcut"
check "shortcut target" "$(cell "$msi" Shortcut ProgramShortcut 5)" "[INSTALLFOLDER]$program"
check "shortcut icon" "$(cell "$msi" Shortcut ProgramShortcut 9)" "ProgramIcon.ico"

# Upgrades: an older version of the product is found and removed (attribute
# 1: its features carry over), a newer one only found, which stops the
# install; the removal comes before this version goes in.
upgrade_code=$(property "$msi" UpgradeCode)
rows "$msi" Upgrade >"$work/upgrade"
check "older versions are removed" \
  "$(awk -F'\t' -v u="$upgrade_code" -v v="$version" '$1 == u && $2 == "" && $3 == v { print $5 "/" $7 }' "$work/upgrade")" \
  "1/WIX_UPGRADE_DETECTED"
check "a newer version is only found" \
  "$(awk -F'\t' -v u="$upgrade_code" -v v="$version" '$1 == u && $2 == v && $3 == "" { print $5 "/" $7 }' "$work/upgrade")" \
  "2/WIX_DOWNGRADE_DETECTED"
check "a newer version stops the install" "$(rows "$msi" LaunchCondition | cut -f1)" \
  "NOT WIX_DOWNGRADE_DETECTED"
is_before "the older version goes first" InstallValidate RemoveExistingProducts
is_before "the older version goes first" RemoveExistingProducts InstallInitialize

# The firewall rule: netsh (type 50: a program named by a property) from
# the system folder, found before the install script is written.
check "netsh's path" "$(cell "$msi" CustomAction FindNetsh 4)" "[System64Folder]netsh.exe"
check "netsh's path is set at once" "$(cell "$msi" CustomAction FindNetsh 2)" "51"
is_before "netsh's path is known when the script is written" FindNetsh InstallInitialize
rule="name=\"$product\" program=\"[INSTALLFOLDER]$program\""
for action in FirewallRuleClear FirewallRuleAdd FirewallRuleRemove FirewallRuleAddRollback \
              FirewallRuleRemoveRollback; do
  type=$(cell "$msi" CustomAction "$action" 2)
  [ -n "$type" ] || { echo "FAIL: no custom action $action"; fail=1; continue; }
  check "$action runs netsh" "$(( type & 63 ))/$(cell "$msi" CustomAction "$action" 3)" "50/NETSH"
  check "$action is in the script (deferred)" "$(( type & 0x400 ))" "$(( 0x400 ))"
  check "$action is not impersonated" "$(( type & 0x800 ))" "$(( 0x800 ))"
  check "$action does not stop the install" "$(( type & 0x40 ))" "$(( 0x40 ))"
  case "$action" in
    *Rollback) check "$action is a rollback action" "$(( type & 0x300 ))" "$(( 0x100 ))" ;;
    *) check "$action runs in the install, not in its rollback" "$(( type & 0x300 ))" "0" ;;
  esac
  case "$action" in
    FirewallRuleAdd | FirewallRuleRemoveRollback) command="advfirewall firewall add rule $rule dir=in action=allow protocol=UDP remoteip=LocalSubnet profile=any" ;;
    *) command="advfirewall firewall delete rule $rule" ;;
  esac
  case "$(cell "$msi" CustomAction "$action" 4)" in
    "$command"*) ;;
    *) echo "FAIL: $action runs \"$(cell "$msi" CustomAction "$action" 4)\", not \"$command...\""; fail=1 ;;
  esac
done
# Install (also repair, and the new version of an upgrade): clear, then add,
# each undone when the transaction rolls back, after the files are in.
for action in FirewallRuleClear FirewallRuleAddRollback FirewallRuleAdd; do
  check "$action runs on install" "$(condition "$action")" 'NOT REMOVE~="ALL"'
done
is_before "install" InstallFiles FirewallRuleClear
is_before "install" FirewallRuleClear FirewallRuleAddRollback
is_before "the rollback comes before what it undoes" FirewallRuleAddRollback FirewallRuleAdd
is_before "install" FirewallRuleAdd InstallFinalize
# Removal (also the older version's, in an upgrade), before the files go.
for action in FirewallRuleRemoveRollback FirewallRuleRemove; do
  check "$action runs on removal" "$(condition "$action")" 'REMOVE~="ALL"'
done
is_before "removal" InstallInitialize FirewallRuleRemoveRollback
is_before "the rollback comes before what it undoes" FirewallRuleRemoveRollback FirewallRuleRemove
is_before "removal" FirewallRuleRemove RemoveFiles

[ $fail -eq 0 ] && echo "the installer's tables are as they should be"
exit $fail
