#!/usr/bin/env bash
# The program as a process on an X display with a window manager (run it through
# scripts/xvfb-run-test): it starts in a scratch folder, shows the label window, and ends with
# the exit code the way of ending calls for.
#
#   label_window_process_test.sh <marbete> <how> [<customer table>]
#
# how: alt-f4 | close-box | window-menu | exit-button   closes the label window: exit code 0
#      access-keys                                       "l" alone on the focused "Plantilla de
#                                                        Distribución" button, then Alt+Shift+L
#                                                        in line 1, each clear the lines
#      missing-table                                     no customer table: the fatal error box,
#                                                        no label window, exit code 1
#      cut-short-table                                   the table's first 1200 bytes, a few of
#                                                        its records: the same, naming the damage
# The customer table, when given and present, is copied into the scratch folder first.
set -uo pipefail

program=$1
how=$2
table=${3:-}
source "$(dirname "$0")/process_test_support.sh"
context=$how

visible_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null; }
has_visible_window() { [ -n "$(visible_windows)" ]; }
has_fatal_box() { [ -n "$(window_named 'Application Error')" ]; }

# Top-level windows straight under the root that are mapped (window manager menus among them).
mapped_root_children() {
  xwininfo -root -children | awk '/^ +0x/ {print $1}' | while read -r id; do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && echo "$id"
  done
}

# Sets `status` to the program's exit code once it has ended.
wait_for_exit() {
  wait_for 30 has_ended || fail "still running 30 s after being asked to end"
  wait "$pid"
  status=$?
  pid=""
}

# The engine's message in the fatal error box (a pattern), for the ways that end in it.
case $how in
  missing-table) cause='Table .*[/\\]CLIENTES\.dbf does not exist\.' ;;
  cut-short-table)
    cause='Table .*[/\\]CLIENTES\.dbf is damaged: its header promises [0-9]+ records but the file holds only 4\.' ;;
  *) cause='' ;;
esac

if [ "$how" = cut-short-table ]; then
  head -c 1200 "$table" >"$folder/CLIENTES.dbf"
elif [ -n "$table" ] && [ -f "$table" ] && [ -z "$cause" ]; then
  cp "$table" "$folder/CLIENTES.dbf"
fi
(cd "$folder" && exec "$program") >"$folder/stdout" 2>"$folder/stderr" &
pid=$!

if [ -n "$cause" ]; then
  wait_for 30 has_fatal_box || fail "no window titled \"Application Error\""
  for window in $(visible_windows); do
    [ "$(xdotool getwindowname "$window")" != "$title" ] || fail "the label window was shown"
  done
  box=$(window_named 'Application Error')
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  wait_for_exit
  [ "$status" = 1 ] || fail "exit code $status, not 1"
  # Windows ends its lines with CR LF, and names the folder with "\".
  tr -d '\r' <"$folder/stderr" >"$folder/stderr.lines"
  grep -Eq "^Exception [A-Za-z]+ in module $program_file at [0-9A-F]{8}\.$" \
    "$folder/stderr.lines" || fail "the fatal error text is not on standard error"
  grep -Eqx "$cause" "$folder/stderr.lines" || fail "the fatal error text does not say why: $cause"
  echo "PASS ($how)"
  exit 0
fi

wait_for 30 has_visible_window || fail "no window within 30 s"
windows=$(visible_windows)
[ "$(echo "$windows" | wc -l)" = 1 ] || fail "more than one window is shown: $windows"
window=$windows
name=$(xdotool getwindowname "$window")
[ "$name" = "$title" ] || fail "window title \"$name\""
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = 505x335 ] || fail "client area $size, not 505x335"
xdotool windowactivate --sync "$window"

# Whether label line 1 shows any letter: the darkest pixel inside its border.
line1_has_text() {
  local darkest
  darkest=$(import -window "$window" -crop 330x15+116+51 +repage -colorspace gray \
    -format '%[fx:int(255*minima)]' info:)
  [ "$darkest" -lt 128 ]
}
line1_is_empty() { ! line1_has_text; }

case "$how" in
  access-keys)
    line1_has_text || fail "line 1 shows no text at start"
    # Tab from the quantity field: lines 1 to 6, the two top buttons, lines 7 and 8, then
    # "Plantilla de Distribución", whose caption has no access letter of its own.
    xdotool key --clearmodifiers --delay 50 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
    xdotool key --clearmodifiers l
    wait_for 5 line1_is_empty || fail "\"l\" on a button did not clear the lines"
    # The clear command leaves the focus in line 1.
    xdotool type --delay 50 XYZ
    wait_for 5 line1_has_text || fail "typing into line 1 showed nothing"
    xdotool key --clearmodifiers alt+shift+l
    wait_for 5 line1_is_empty || fail "Alt+Shift+L in line 1 did not clear the lines"
    xdotool key --clearmodifiers alt+F4
    ;;
  alt-f4)
    xdotool key --clearmodifiers alt+F4
    ;;
  close-box)
    # The close box is the rightmost button of the frame's title bar.
    frame=$(xwininfo -id "$window" -tree | awk '/Parent window id/ {print $4}')
    width=$(xwininfo -id "$frame" | awk '/Width:/ {print $2}')
    top=$(xprop -id "$window" _NET_FRAME_EXTENTS | awk -F'[ ,=]+' '{print $4}')
    xdotool mousemove --window "$frame" $((width - 12)) $((top / 2)) click 1
    ;;
  window-menu)
    before=$(mapped_root_children)
    xdotool key --clearmodifiers alt+space
    menu_is_open() { [ "$(mapped_root_children)" != "$before" ]; }
    wait_for 10 menu_is_open || fail "the window menu did not open"
    xdotool key c   # "Close"
    ;;
  exit-button)
    # The exit button's middle: 464,16 and 23 x 22 in the client area.
    xdotool mousemove --window "$window" 475 27 click 1
    ;;
  *)
    fail "unknown way of ending"
    ;;
esac

wait_for_exit
[ "$status" = 0 ] || fail "exit code $status, not 0"
echo "PASS ($how)"
