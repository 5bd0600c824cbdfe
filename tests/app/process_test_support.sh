# Sourced by the process tests, once they have set `program`: a scratch folder that goes with the test, the program's process
# stopped however the test ends, polling, and the program's windows found by title. A test sets
# `context` (what its FAIL lines name) and starts the program in the background into `pid`, with
# its standard error in "$folder/stderr".

title='Impresión de etiquetas de 5 X 10 cm.  sin código de barras.'
# The program's file as the fatal error text names it, and the title of its message boxes (the
# file's name up to its first "."). A launcher that starts the program another way (the Windows
# build under Wine) names the program's own file in MARBETE_PROGRAM_FILE.
program_file=${MARBETE_PROGRAM_FILE:-$(basename "$program")}
box_title=${program_file%%.*}
folder=$(mktemp -d "${TMPDIR:-/tmp}/marbete-process.XXXXXX")
pid=""
context=""

cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    sleep 0.2
    kill -9 "$pid" 2>/dev/null
  fi
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

fail() {
  echo "FAIL ($context): $*" >&2
  if [ -s "$folder/stderr" ]; then
    echo "--- the program's standard error:" >&2
    cat "$folder/stderr" >&2
  fi
  exit 1
}

# Polls "$@" until it succeeds, for at most $1 seconds.
wait_for() {
  local seconds=$1
  shift
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}

has_ended() { ! kill -0 "$pid" 2>/dev/null; }
# The program's visible window titled exactly $1 (both conditions: xdotool's default is either).
window_named() { xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -1; }
label_window_shown() { [ -n "$(window_named "$title")" ]; }
dialog_shown() { [ -n "$(window_named 'Buscar cliente')" ]; }
box_shown() { [ -n "$(window_named "$box_title")" ]; }

# The customer file's fields, as python3-dbf makes them for the tests.
customer_fields="CLIENTE C(10); NOMBRE C(40); DIRECCION C(40); COLONIA C(30); POBLACION C(30); CODPOS C(5)"

# Clicks "Buscar Cliente" (336,248 and 137 x 25 in the label window's client area), waits at most
# $1 seconds for the search dialog, and leaves it active in `dialog`.
open_search_dialog() {
  xdotool mousemove --window "$window" 404 260 click 1
  wait_for "$1" dialog_shown || fail "the search dialog did not open"
  dialog=$(window_named 'Buscar cliente')
  xdotool windowactivate --sync "$dialog"
}
