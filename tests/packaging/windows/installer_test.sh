#!/usr/bin/env bash
# The Windows installer as an office installs it, under Wine on a private X display (run it
# through scripts/xvfb-run-test): a silent install into the default program folder with the working folder
# C:\Clientes, then the Start-menu entry "Marbete" opened as a user opens it. The program must
# start in the working folder (it finds the CLIENTES.dbf put there and shows the label window
# with the program's title, not the fatal box); the uninstaller removes the program and the
# entry and leaves the working folder and its table.
#
#   installer_test.sh <installer> <customer table>
set -uo pipefail

installer=$1
table=$2
program=marbete.exe
source "$(dirname "$0")/../../app/process_test_support.sh"
context=installer
root=$(cd "$(dirname "$0")/../../.." && pwd)
wine_run="$root/scripts/wine-run"
export WINEPREFIX="$folder/wineprefix"
"$wine_run" --init >/dev/null 2>&1 || fail "no Wine prefix"
drive_c="$WINEPREFIX/drive_c"

"$wine_run" --display "$installer" /S '/DATA=C:\Clientes' ||
  fail "the installer failed"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wineserver" -w
installed="$drive_c/Program Files/Marbete"
for f in marbete.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
         plugins/platforms/qwindows.dll qt.conf uninstall.exe; do
  [ -f "$installed/$f" ] || fail "the installer did not install $f"
done
entry="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Marbete.lnk"
[ -f "$entry" ] || fail "no Start-menu entry Marbete.lnk"
[ -d "$drive_c/Clientes" ] || fail "the working folder C:\\Clientes was not made"
cp "$table" "$drive_c/Clientes/CLIENTES.dbf"

# Opened as the Start menu opens it: the shortcut's program in the shortcut's working folder.
"$wine_run" --display start /wait 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Marbete.lnk' \
  >"$folder/stdout" 2>"$folder/stderr" &
starter=$!
shown() { xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1; }
label_window() { [ -n "$(shown)" ]; }
wait_for 60 label_window || {
  [ -n "$(xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null)" ] &&
    fail "the program did not find CLIENTES.dbf: it did not start in the working folder"
  fail "no label window within 60 s"
}
xdotool windowactivate --sync "$(shown)" key --clearmodifiers alt+F4
wait_for 30 eval '! kill -0 $starter 2>/dev/null' || fail "the program did not end on Alt+F4"

"$wine_run" "C:\\Program Files\\Marbete\\uninstall.exe" /S || fail "the uninstaller failed"
"$wineserver" -w
# NSIS's uninstaller copies itself away and finishes from there.
gone() { [ ! -e "$installed/marbete.exe" ] && [ ! -e "$entry" ]; }
wait_for 30 gone || fail "the uninstaller left the program or its entry"
[ -f "$drive_c/Clientes/CLIENTES.dbf" ] || fail "the uninstaller took the customer table"
"$wineserver" -k 2>/dev/null
echo "PASS (installer)"
