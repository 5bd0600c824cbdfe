#!/usr/bin/env bash
# The print spooler's Windows side end to end: runs the Windows test program (built with MinGW-w64
# from windows_print_spooler_test.cpp) under Wine, whose spooler hands its jobs to a private CUPS
# scheduler started here, then checks from the Linux side what reached the scheduler
# (check_printed_label.py) and stops it.
#
#   run_windows_print_test.sh BUILD_OR_SCRATCH_DIR EXE
#
# EXE is windows_print_spooler_test.cpp linked with the Windows side (src/printing/win32/,
# src/printing/canvas_font.cpp), src/core's cp1252.cpp and utf8.cpp, src/label/label_layouts.cpp,
# GoogleTest with its main, and -lwinspool -lgdi32; no Qt.
#
# Everything goes into BUILD_OR_SCRATCH_DIR/windows-print-test: the scheduler's folder, a fresh
# Wine prefix (Wine registers the scheduler's queues when a prefix is made) and the program's
# working folder. Exits 0 when everything matches, 1 when something does not, 77 when this
# machine cannot run it (no Wine, or no CUPS or poppler tools).
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_OR_SCRATCH_DIR EXE" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../../.." && pwd)
work="$(mkdir -p "$1" && cd "$1" && pwd)/windows-print-test"
exe="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"

# Debian's wine64 package puts its loader beside Wine's libraries, not on the PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
for tool in "$wine" cupsd lpadmin ipptool pdftotext pdftoppm /usr/bin/python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "run_windows_print_test: $tool is not installed; skipped" >&2
    exit 77
  fi
done

cups="$work/cups"
printer="$root/scripts/test-printer"
mkdir -p "$work"
"$printer" start "$cups" >/dev/null
finish() {
  "$wineserver" -k 2>/dev/null || true
  "$printer" stop "$cups"
}
trap finish EXIT
eval "$("$printer" env "$cups")"
# The default queue becomes the tests' 203-dpi label printer, the kind the program prints on.
lpadmin -p label -P "$root/tests/printing/label-printer-203dpi.ppd" 2> >(grep -v "deprecated" >&2)

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX" "$work/run"
mkdir -p "$WINEPREFIX" "$work/run"
started=$SECONDS
"$wine" wineboot --init >/dev/null 2>&1 || true
prefixed=$SECONDS
cd "$work/run"
status=0
"$wine" "$exe" || status=$?
# Wine's end: by then its spooler has handed every job to the scheduler.
"$wineserver" -w
echo "run_windows_print_test: Wine prefix $((prefixed - started)) s, test program and Wine" \
     "ending $((SECONDS - prefixed)) s"
if [ "$status" -ne 0 ]; then
  echo "run_windows_print_test: the test program failed (exit code $status)" >&2
  exit 1
fi

# Every job ended, with a deadline: the scheduler's filters run after the program has ended.
jobs_csv="$work/jobs.csv"
uri="ipp://${CUPS_SERVER//\//%2F}/"
deadline=$((SECONDS + 60))
while :; do
  ipptool -c "$uri" "$root/tests/printing/ipp/get-jobs.test" >"$jobs_csv"
  if ! tail -n +2 "$jobs_csv" | cut -d, -f2 | grep -qv -e completed -e canceled -e aborted; then
    break
  fi
  if [ $SECONDS -ge $deadline ]; then
    echo "run_windows_print_test: the scheduler's jobs did not end within a minute" >&2
    exit 1
  fi
  sleep 0.1
done

/usr/bin/python3 "$root/tests/printing/windows/check_printed_label.py" \
  "$work/run/printed_label.txt" "$jobs_csv" "$cups/label.pdf"
echo "run_windows_print_test: passed"
