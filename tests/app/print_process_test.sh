#!/usr/bin/env bash
# A label printed as the operator prints it (run it through scripts/xvfb-run-test): the search
# dialog finds customer C00102 by its code, Return fills the label with it, the quantity becomes 3
# and "Imprimir Plantilla" prints. Each program prints to a private CUPS scheduler of its own, on
# the tests' 203-dpi label printer. The program under test must leave exactly one completed job
# with copies 3, whose pages hold the label's lines where the reference program's do.
#
#   print_process_test.sh <program> <customer table> <reference program>
#
# The program under test is the Windows build under Wine (whose spooler hands the job to CUPS),
# the reference the Linux build. Each runs in a fresh scratch folder.
set -uo pipefail

program=$1
table=$2
reference=$3
source "$(dirname "$0")/process_test_support.sh"
root=$(cd "$(dirname "$0")/../.." && pwd)
scheduler="$root/scripts/test-printer"
cups_dirs=()
stop_schedulers() {
  for dir in "${cups_dirs[@]}"; do
    "$scheduler" stop "$dir" >/dev/null 2>&1
  done
}
trap 'stop_schedulers; cleanup' EXIT

# Prints the label with `$1` as the program, into the folder `$2`: its jobs in jobs.csv and the
# queue's PDF in label.pdf.
print_label() {
  local run_program=$1 out=$2
  context="$(basename "$run_program")"
  mkdir -p "$out/work"
  cp "$table" "$out/work/CLIENTES.dbf"
  cups_dirs+=("$out/cups")
  "$scheduler" start "$out/cups" >/dev/null || fail "the private scheduler did not start"
  # Only the server: the scheduler's HOME would take the program away from the test's own.
  export CUPS_SERVER
  CUPS_SERVER=$("$scheduler" env "$out/cups" | sed -n "s/^export CUPS_SERVER='\(.*\)'$/\1/p")
  lpadmin -h "$CUPS_SERVER" -p label -P "$root/tests/printing/label-printer-203dpi.ppd" 2>/dev/null ||
    fail "the label queue could not take the 203-dpi printer's description"

  (cd "$out/work" && exec "$run_program") >"$folder/stdout" 2>"$folder/stderr" &
  pid=$!
  wait_for 60 label_window_shown || fail "no label window within 60 s"
  local window dialog
  window=$(window_named "$title")
  xdotool windowactivate --sync "$window"
  open_search_dialog 20
  # The search field has the focus and searches by code; Return takes the customer found.
  xdotool type --delay 80 C00102
  sleep 0.5
  xdotool key --clearmodifiers Return
  dialog_gone() { ! dialog_shown; }
  wait_for 20 dialog_gone || fail "the search dialog stayed open"
  xdotool windowactivate --sync "$window"
  # The quantity field: 112,16 and 57 x 21.
  xdotool mousemove --window "$window" 140 26 click --repeat 3 1
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 80 3
  # "Imprimir Plantilla": 184,16 and 121 x 25.
  xdotool mousemove --window "$window" 244 28 click 1

  local uri="ipp://${CUPS_SERVER//\//%2F}/"
  jobs_ended() {
    ipptool -c "$uri" "$root/tests/printing/ipp/get-jobs.test" >"$out/jobs.csv" 2>/dev/null &&
      [ "$(tail -n +2 "$out/jobs.csv" | wc -l)" -ge 1 ] &&
      ! tail -n +2 "$out/jobs.csv" | cut -d, -f2 | grep -qv -e completed -e canceled -e aborted
  }
  wait_for 90 jobs_ended || fail "no job ended within 90 s: $(cat "$out/jobs.csv" 2>/dev/null)"
  cp "$out/cups/label.pdf" "$out/label.pdf" 2>/dev/null || fail "the queue wrote no PDF"

  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  wait_for 30 has_ended || fail "still running 30 s after Alt+F4"
  wait "$pid"
  local status=$?
  pid=""
  [ "$status" = 0 ] || fail "exit code $status, not 0"
}

print_label "$program" "$folder/under-test"
print_label "$reference" "$folder/reference"
context="comparison"
/usr/bin/python3 "$(dirname "$0")/compare_printed_labels.py" \
  "$folder/under-test" "$folder/reference" || fail "the printed labels differ"
echo "PASS"
