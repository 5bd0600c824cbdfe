#!/usr/bin/env bash
# The search dialog's grid as a live window on CLIENTES.dbf while another program (python3-dbf)
# changes it, through the real program (run it through scripts/xvfb-run-test). The dialog stands
# on customer C00014's name, among 30 customers. What the grid shows is read as the operator
# would copy it (F2, Ctrl+A, Ctrl+C on the cell), the label's first line the same way, and the
# whole file is compared afterwards: only what the scene allows has changed. What the boxes say is
# the widget tests' to check.
#
#   live_grid_process_test.sh <marbete> <customers_dbf.py> <scene>
#
# scene: changed-in-place (another program renames C00014: the grid shows the new name within
#          a few seconds, without a key, and Aceptar puts it on the label) |
#        taken-away (another program deletes C00014: a box names it, and the letters typed after
#          the box change nobody) |
#        unstorable (Ω typed into the name: a box says it cannot be stored, the cell never holds
#          it, nothing is written, and the label gets the name as it was) |
#        pack-earlier (another program deletes C00007 and packs: C00014 keeps its place on the
#          screen, so a click where its name was, a moment later, corrects C00014) |
#        stale-index (the table and its .cdx written by Harbour, then C00003's code changed by
#          python3-dbf without the index; no search: letters typed into C00003's name bring a
#          box at once and the next showing of the dialog brings it again; nothing is written
#          and the label gets the name as it was)
set -uo pipefail

program=$1
tool=$2
scene=$3

source "$(dirname "$0")/process_test_support.sh"
context=$scene
table="$folder/CLIENTES.dbf"
whole_file() { /usr/bin/python3 "$tool" dump "$table"; }

if [ "$scene" = stale-index ]; then
  cp "$(dirname "$0")/fixtures/harbour_clientes/CLIENTES.dbf" \
     "$(dirname "$0")/fixtures/harbour_clientes/CLIENTES.cdx" "$folder/" ||
    fail "the Harbour table could not be copied"
  chmod u+w "$folder"/CLIENTES.*
  /usr/bin/python3 "$tool" set "$table" 3 CLIENTE C00093 >/dev/null ||
    fail "python3-dbf could not change the code"
else
  records=""
  for n in $(seq 1 30); do
    records+="$([ "$n" -gt 1 ] && echo ,)[\"$(printf 'C%05d' "$n")\", \"CLIENTE NUMERO $n\", \"\", \"\", \"\", \"\"]"
  done
  /usr/bin/python3 "$tool" make "$table" db3 cp1252 "$customer_fields" "[$records]" >/dev/null ||
    fail "python3-dbf could not write the table"
fi

# The text of the control that has the focus, as Ctrl+A, Ctrl+C copy it.
copied_text() {
  printf '' | xclip -selection clipboard >/dev/null 2>&1
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.3
  timeout 5 xclip -o -selection clipboard 2>/dev/null
}
# What the grid shows in the current cell: the cell opened (F2), copied, closed untouched.
grid_cell_text() {
  xdotool key --clearmodifiers F2
  sleep 0.3
  copied_text
  xdotool key --clearmodifiers Escape
  sleep 0.3
}
# The label's first line, once the dialog is gone.
label_line_1() {
  xdotool windowactivate --sync "$window"
  xdotool mousemove --window "$window" 200 58 click 1
  sleep 0.3
  copied_text
}
accept_in_dialog() {
  # "Aceptar": 344,16 and 75 x 25.
  xdotool mousemove --window "$dialog" 381 28 click 1
}
dialog_gone() { ! dialog_shown; }
# "Aceptar", then the label's first line must be `$1`.
accept_and_expect_label() {
  accept_in_dialog
  wait_for 10 dialog_gone || fail "Aceptar left the dialog open"
  local line
  line=$(label_line_1)
  [ "$line" = "$1" ] || fail "the label's first line is '$line', not '$1'"
}
# Return on the program's box, which must then be gone.
dismiss_box() {
  xdotool windowactivate --sync "$(window_named "$box_title")"
  xdotool key --clearmodifiers Return
  sleep 0.5
  box_shown && fail "the box came back"
}
# The middle of the highlighted cell (the grid's current cell) at column `$1` of the dialog, as
# the screen shows it: the longest run of that column's pixels in the selection's blue (a focus
# frame elsewhere is a pixel or two).
highlighted_row_y() {
  import -window "$dialog" png:- 2>/dev/null | convert png:- -crop "1x1000+$1+0" txt:- |
    sed -n 's/^0,\([0-9]*\): (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' |
    awk '$2 < 100 && $3 > 100 && $4 > 150 {
           if ($1 == last + 1) { length_++ } else { start = $1; length_ = 1 }
           last = $1
           if (length_ > best) { best = length_; bestStart = start }
         }
         END { if (best > 4) print int(bestStart + best / 2) }'
}
(cd "$folder" && exec "$program") >"$folder/stdout" 2>"$folder/stderr" &
pid=$!
wait_for 30 label_window_shown || fail "no label window within 30 s"
window=$(window_named "$title")
xdotool windowactivate --sync "$window"

# The dialog opens on its search field; Tab reaches "Aceptar", the checked mode, then the grid,
# on the customer's code; Right goes to its name.
open_search_dialog 10
if [ "$scene" = stale-index ]; then
  # No search: down the grid to the third customer's name.
  xdotool key --clearmodifiers --delay 80 Tab Tab Tab Down Down Right
  sleep 0.5
else
  xdotool type --delay 50 C00014
  sleep 0.5
  xdotool key --clearmodifiers --delay 80 Tab Tab Tab Right
  sleep 0.5
  shown=$(grid_cell_text)
  [ "$shown" = "CLIENTE NUMERO 14" ] || fail "the grid shows '$shown' on C00014's name"
fi

case "$scene" in
  changed-in-place)
    /usr/bin/python3 "$tool" set "$table" 14 NOMBRE "NOMBRE NUEVO CATORCE" >/dev/null ||
      fail "python3-dbf could not change the name"
    expected=$(whole_file)
    sleep 3
    shown=$(grid_cell_text)
    [ "$shown" = "NOMBRE NUEVO CATORCE" ] || fail "3 s after the change the grid shows '$shown'"
    accept_and_expect_label "NOMBRE NUEVO CATORCE"
    ;;
  taken-away)
    /usr/bin/python3 "$tool" delete "$table" 14 >/dev/null || fail "python3-dbf could not delete"
    expected=$(whole_file)
    wait_for 10 box_shown || fail "no box named the customer taken away"
    xdotool windowactivate --sync "$(window_named "$box_title")"
    xdotool type --delay 50 "XYZ" # at the box, not at a neighbour's name
    dismiss_box
    accept_and_expect_label "CLIENTE NUMERO 15"
    ;;
  unstorable)
    expected=$(whole_file)
    xdotool key --clearmodifiers F2 End
    xdotool type --delay 80 "Ω"
    wait_for 10 box_shown || fail "no box refused the character"
    dismiss_box
    xdotool windowactivate --sync "$dialog"
    cell=$(copied_text)
    [ "$cell" = "CLIENTE NUMERO 14" ] || fail "the open cell holds '$cell'"
    xdotool key --clearmodifiers Escape
    accept_and_expect_label "CLIENTE NUMERO 14"
    ;;
  pack-earlier)
    # A point inside the name column: the grid starts at 8, its codes take about 70 pixels.
    x=150
    y=$(highlighted_row_y $x)
    [ -n "$y" ] || fail "no highlighted cell found on the screen"
    /usr/bin/python3 "$tool" delete "$table" 7 >/dev/null || fail "python3-dbf could not delete"
    /usr/bin/python3 "$tool" pack "$table" >/dev/null || fail "python3-dbf could not pack"
    expected=$(whole_file | sed 's/^\(-\tC00014\t\)CLIENTE NUMERO 14/\1EDIT E/')
    sleep 2.5
    [ "$(highlighted_row_y $x)" = "$y" ] || fail "the current row moved from y $y on the screen"
    xdotool mousemove --window "$dialog" "$x" "$y" click 1
    sleep 0.3
    xdotool type --delay 50 "EDIT E"
    xdotool key --clearmodifiers Up
    file_holds_the_correction() { [ "$(whole_file)" = "$expected" ]; }
    wait_for 15 file_holds_the_correction ||
      fail "the file changed otherwise: $(diff <(echo "$expected") <(whole_file) | tr '\n' ' ')"
    box_shown && fail "a box came up"
    xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4
    wait_for 10 dialog_gone || fail "the dialog stayed open"
    ;;
  stale-index)
    expected=$(whole_file)
    xdotool type --delay 80 "NODEBE" # no blank: a blank would press the box's button
    wait_for 10 box_shown || fail "typing into the name brought no box"
    dismiss_box
    accept_and_expect_label "CLIENTE NUMERO 3"
    # The next showing says it again: the dialog opens on "Aceptar"; Tab, Tab reach the grid.
    open_search_dialog 10
    xdotool key --clearmodifiers --delay 80 Tab Tab
    xdotool type --delay 80 "X"
    wait_for 10 box_shown || fail "the next showing brought no box"
    dismiss_box
    xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4
    wait_for 10 dialog_gone || fail "the dialog stayed open"
    ;;
  *) fail "unknown scene" ;;
esac

has_ended && fail "the program ended"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait_for 30 has_ended || fail "still running after Alt+F4"
wait "$pid"
status=$?
pid=""
[ "$status" = 0 ] || fail "exit code $status, not 0"
now=$(whole_file)
[ "$now" = "$expected" ] || fail "the file changed: $(diff <(echo "$expected") <(echo "$now") | tr '\n' ' ')"
[ -s "$folder/stderr" ] && grep -q "could not be written" "$folder/stderr" &&
  fail "a refused change was still pending at the end: $(cat "$folder/stderr")"
exit 0
