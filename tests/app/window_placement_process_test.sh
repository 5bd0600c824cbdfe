#!/usr/bin/env bash
# Starts the program again and again on an X display with a window manager (run it through
# scripts/xvfb-run-test) and checks, with xwininfo, that the label window comes up with its
# frame centred on the screen each time, and so does the search dialog the first time it opens
# in each run.
# Prints the client area's position of every start.
#
#   window_placement_process_test.sh <marbete> <customer table> [<starts>]
set -uo pipefail

program=$1
table=$2
starts=${3:-20}
source "$(dirname "$0")/process_test_support.sh"

cp "$table" "$folder/CLIENTES.dbf"

read -r screen_width screen_height < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')

# "x y" of a window's client area on the screen.
client_position() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}'
}

# "x y" where the client area stands when the window's frame is centred on the screen.
centred_position() {
  local window=$1 width=$2 height=$3 left right top bottom
  read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS |
    awk -F'= ' '{gsub(",", ""); print $2}')
  echo $(( (screen_width - (width + left + right)) / 2 + left )) \
       $(( (screen_height - (height + top + bottom)) / 2 + top ))
}

# How far from the centre, in pixels, a window may stand. None for the Linux build. The Windows
# build under Wine centres by the frame Windows reports for the window, while the frame drawn
# is the X window manager's: MARBETE_FRAME_TOLERANCE gives the difference between the two.
tolerance=${MARBETE_FRAME_TOLERANCE:-0}
near() {
  local ax ay ex ey
  read -r ax ay <<<"$1"
  read -r ex ey <<<"$2"
  [ $(( ax > ex ? ax - ex : ex - ax )) -le "$tolerance" ] &&
    [ $(( ay > ey ? ay - ey : ey - ay )) -le "$tolerance" ]
}

# Checks that the window stands centred once the window manager has framed it, and still does
# a moment later.
check_centred() {
  local what=$1 window=$2 width=$3 height=$4 expected actual
  framed() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
  wait_for 10 framed || fail "$what: the window manager gave no frame"
  expected=$(centred_position "$window" "$width" "$height")
  centred() { near "$(client_position "$window")" "$expected"; }
  wait_for 3 centred || fail "$what: client area at $(client_position "$window"), centred is $expected"
  sleep 0.3
  actual=$(client_position "$window")
  near "$actual" "$expected" || fail "$what: moved to $actual after being centred at $expected"
  echo "$actual"
}

for start in $(seq "$starts"); do
  context="start $start"
  (cd "$folder" && exec "$program") >"$folder/stdout" 2>"$folder/stderr" &
  pid=$!
  wait_for 30 label_window_shown || fail "no label window within 30 s"
  window=$(window_named "$title")
  label_at=$(check_centred "label window" "$window" 505 335) || exit 1

  {
    # "Buscar Cliente": 336,248 and 137 x 25 in the client area.
    xdotool mousemove --window "$window" 404 260 click 1
    wait_for 10 dialog_shown || fail "the search dialog did not open"
    dialog=$(window_named 'Buscar cliente')
    dialog_at=$(check_centred "search dialog" "$dialog" 432 201) || exit 1
    dialog_gone() { ! dialog_shown; }
    until dialog_gone; do
      xdotool windowactivate --sync "$dialog" key --clearmodifiers Escape 2>/dev/null
      wait_for 2 dialog_gone && break
      xdotool windowactivate --sync "$dialog" key --clearmodifiers alt+F4 2>/dev/null
      wait_for 2 dialog_gone && break
      fail "the search dialog does not close"
    done
  }
  echo "start $start: label window client area at $label_at, search dialog at $dialog_at"

  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  wait_for 30 has_ended || fail "still running 30 s after Alt+F4"
  wait "$pid"
  pid=""
done
echo "PASS: $starts starts centred"
