#!/usr/bin/env bash
# The program as the operator uses it (run it through scripts/xvfb-run-test): the search dialog
# stands on customer C00114 in the grid when another program (python3-dbf) deletes an earlier
# customer and packs CLIENTES.dbf, which moves every later customer to another record number. The
# operator then corrects a name: the correction reaches the customer that was on the screen, found
# by its customer number, and nobody else; no box comes up.
#
#   grid_follows_the_file_process_test.sh <marbete> <customers_dbf.py> <act>
#
# act: type (letters typed into C00114's name: C00114 gets them) |
#      down (Down to the next customer, then letters into its name: C00115 gets them)
set -uo pipefail

program=$1
tool=$2
act=$3

source "$(dirname "$0")/process_test_support.sh"
context=$act
table="$folder/CLIENTES.dbf"
names_in_file() { /usr/bin/python3 "$tool" dump "$table" | awk -F'\t' '$1 == "-" {print $2 "=" $3}'; }

/usr/bin/python3 "$tool" make "$table" db3 cp1252 "$customer_fields" '[
  ["C00105", "ALBA", "", "", "", ""], ["C00106", "BRUNO", "", "", "", ""],
  ["C00107", "CARMEN", "", "", "", ""], ["C00108", "DARIO", "", "", "", ""],
  ["C00109", "EVA", "", "", "", ""], ["C00110", "FELIX", "", "", "", ""],
  ["C00111", "GEMA", "", "", "", ""], ["C00112", "HECTOR", "", "", "", ""],
  ["C00113", "IRENE", "", "", "", ""], ["C00114", "JUAN MUÑOZ DÍAZ", "", "", "", ""],
  ["C00115", "INÉS CASTAÑEDA", "", "", "", ""], ["C00116", "LUIS", "", "", "", ""]]' >/dev/null ||
  fail "python3-dbf could not write the table"

case "$act" in
  type) corrected=C00114 ;;
  down) corrected=C00115 ;;
  *) fail "unknown act" ;;
esac

(cd "$folder" && exec "$program") >"$folder/stdout" 2>"$folder/stderr" &
pid=$!
wait_for 30 label_window_shown || fail "no label window within 30 s"
window=$(window_named "$title")
xdotool windowactivate --sync "$window"

# The dialog opens on its search field; Tab reaches "Aceptar", the checked mode, then the grid,
# on the customer's code.
open_search_dialog 10
xdotool type --delay 50 C00114
xdotool key --clearmodifiers --delay 80 Tab Tab Tab Right
sleep 0.5

/usr/bin/python3 "$tool" delete "$table" 3 >/dev/null || fail "python3-dbf could not delete"
/usr/bin/python3 "$tool" pack "$table" >/dev/null || fail "python3-dbf could not pack"
expected=$(names_in_file | sed "s/^$corrected=.*/$corrected=EDIT E/")

if [ "$act" = down ]; then
  xdotool key --clearmodifiers Down
fi
xdotool type --delay 50 "EDIT E"
xdotool key --clearmodifiers Up
# xdotool returns before the program has taken the keys; under Wine and load the correction can
# reach the file seconds later.
file_holds_the_correction() { [ "$(names_in_file)" = "$expected" ]; }
if ! wait_for 15 file_holds_the_correction; then
  fail "the file holds: $(names_in_file | tr '\n' ' '), not: $(echo "$expected" | tr '\n' ' ')"
fi
sleep 0.5
has_ended && fail "the program ended"
box_shown && fail "a box came up"

# Close the dialog, then the label window: the program ends normally.
xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4
wait_for 5 label_window_shown || fail "no label window after the dialog"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait_for 30 has_ended || fail "still running after Alt+F4"
wait "$pid"
status=$?
pid=""
[ "$status" = 0 ] || fail "exit code $status, not 0"
echo "PASS ($act)"
