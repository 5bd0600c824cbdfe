#!/usr/bin/env bash
# The program as the operator uses it (run it through scripts/xvfb-run-test): the search dialog is
# open on customer 1005 and a name is being corrected in the grid while another program
# (python3-dbf) changes CLIENTES.dbf. The program stays up, and the correction is in the file on
# customer 1005 wherever the change moved it, or, when the other program deleted that customer,
# refused in one box that names it and does not come back.
#
#   shared_file_process_test.sh <marbete> <customers_dbf.py> <other program's change>
#
# change: delete-earlier (customer 1002) | delete-that (customer 1005: refused) |
#         pack (the file packed in place: 1005 moves up a record) | replace (a packed copy
#         renamed over it)
set -uo pipefail

program=$1
tool=$2
change=$3

source "$(dirname "$0")/process_test_support.sh"
context=$change
table="$folder/CLIENTES.dbf"
other_program() { /usr/bin/python3 "$tool" "$@" >/dev/null || fail "python3-dbf failed: $*"; }
names_in_file() { /usr/bin/python3 "$tool" dump "$table" | awk -F'\t' '$1 == "-" {print $2 "=" $3}'; }

/usr/bin/python3 "$tool" make "$table" db3 cp1252 "$customer_fields" '[
  ["1001", "ANA", "", "", "", ""], ["1002", "BERTA", "", "", "", ""],
  ["1003", "CARLOS", "", "", "", ""], ["1004", "DIEGO", "", "", "", ""],
  ["1005", "ELENA", "", "", "", ""], ["1006", "FELIPE", "", "", "", ""]]' 2 >/dev/null ||
  fail "python3-dbf could not write the table"

(cd "$folder" && exec "$program") >"$folder/stdout" 2>"$folder/stderr" &
pid=$!
wait_for 30 label_window_shown || fail "no label window within 30 s"
window=$(window_named "$title")
xdotool windowactivate --sync "$window"

# The dialog opens on its search field; Tab reaches "Aceptar", the checked mode, then the grid,
# on the customer's code.
open_search_dialog 10
xdotool type --delay 50 1005
xdotool key --clearmodifiers --delay 80 Tab Tab Tab Right F2 End
xdotool type --delay 50 " CORREGIDA"
# xdotool returns once the keys are sent, not once the program has taken them: on a loaded
# machine (and under Wine) the other program's change could otherwise come before the
# correction has begun, and then it is no correction caught by a change but a plain one.
sleep 1

case "$change" in
  delete-earlier) other_program delete "$table" 2 ;;
  delete-that) other_program delete "$table" 5 ;;
  pack) other_program pack "$table" ;;
  replace) other_program replace "$table" ;;
  *) fail "unknown change" ;;
esac

xdotool key --clearmodifiers Down
sleep 1
has_ended && fail "the program ended"

if [ "$change" != delete-that ]; then
  box_shown && fail "a box came up: the correction was refused"
  names_in_file | grep -qx "1005=ELENA CORREGIDA" || fail "the correction is not on 1005: $(names_in_file | tr '\n' ' ')"
else
  wait_for 5 box_shown || fail "no box says the correction was refused"
  xdotool windowactivate --sync "$(window_named "$box_title")" key --clearmodifiers Return
  wait_for 5 dialog_shown || fail "the dialog is gone after the box"
  # Moving on in the grid brings no other box.
  xdotool windowactivate --sync "$dialog" key --clearmodifiers --delay 80 Up Down Up
  sleep 1
  box_shown && fail "the box came back"
  names_in_file | grep -q "CORREGIDA" && fail "the correction was written: $(names_in_file | tr '\n' ' ')"
fi

# Close the dialog, then the label window: the program ends normally.
xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4
wait_for 5 label_window_shown || fail "no label window after the dialog"
xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
wait_for 30 has_ended || fail "still running after Alt+F4"
wait "$pid"
status=$?
pid=""
[ "$status" = 0 ] || fail "exit code $status, not 0"
echo "PASS ($change)"
