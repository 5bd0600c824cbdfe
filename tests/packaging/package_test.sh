#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root and checks what a desktop user gets:
# the program in bin/, a valid menu entry, the icon in the icon theme, the dependencies that
# dpkg computed, and the installed program starting and ending normally (under Xvfb).
#
#   package_test.sh <build dir> <source dir>
set -uo pipefail

build=$1
source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/marbete-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; }

version=$(sed -n 's/^CPACK_PACKAGE_VERSION:STRING=//p; s/^CMAKE_PROJECT_VERSION:STATIC=//p' \
  "$build/CMakeCache.txt" | head -1)
package="$scratch/out/marbete_${version}_amd64.deb"
[ -f "$package" ] || fail "no $(basename "$package"); cpack made: $(ls "$scratch/out")"

depends=$(dpkg-deb -f "$package" Depends)
for needed in libqt6widgets6 libqt6gui6 libcups2 fonts-liberation2; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

root="$scratch/root"
dpkg -x "$package" "$root" || fail "dpkg -x failed"
for file in usr/bin/marbete usr/share/applications/marbete.desktop \
  usr/share/icons/hicolor/32x32/apps/marbete.png usr/share/icons/hicolor/256x256/apps/marbete.png; do
  [ -s "$root/$file" ] || fail "the package lacks $file"
done
[ -x "$root/usr/bin/marbete" ] || fail "usr/bin/marbete is not executable"
file "$root/usr/share/icons/hicolor/32x32/apps/marbete.png" | grep -q "32 x 32" ||
  fail "the 32 px icon is not 32 x 32"

entry="$root/usr/share/applications/marbete.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the menu entry"
for line in 'Name=Marbete' 'Exec=marbete' 'Icon=marbete' 'Categories=Office;Printing;'; do
  grep -qx "$line" "$entry" || fail "the menu entry lacks '$line'"
done
grep -q '^Path=/' "$entry" || fail "the menu entry does not say where the program starts"

"$source/scripts/xvfb-run-test" --deadline 120 -- \
  "$source/tests/app/label_window_process_test.sh" "$root/usr/bin/marbete" alt-f4 \
  "$build/demo/CLIENTES.dbf" || fail "the installed program did not start and end with exit code 0"
echo "package $(basename "$package") checked"
