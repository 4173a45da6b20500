#!/bin/bash
# The controls demo in a private X server, driven by real mouse and key events through the
# server: a transparent label whose text changes must show no trace of the old text (compared with
# a full repaint), the owner-drawn pop-up menu opens from the skin menu button, a palette click
# reports its colour. Screenshots go to the folder given.
#   xvfb_demo_test.sh <demo program> <screenshot folder>
set -u
demo=$1
shots=$2
for tool in Xvfb xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh"; exit 1; }
done
mkdir -p "$shots" "${SCISSEL_TEST_TMP:-/tmp}"
work=$(mktemp -d "${SCISSEL_TEST_TMP:-/tmp}/xvfb-demo-XXXXXX") && [ -d "$work" ] || { echo "FAIL: no work folder"; exit 1; }
xvfb_pid=""
demo_pid=""
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null && wait "$demo_pid" 2>/dev/null
  # The server stops under the lock every window test starts and stops its server under.
  [ -n "$xvfb_pid" ] && flock 9 && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A free display number, chosen by the server itself while no other test's server starts or
# stops, and a server that a client has reached; it never resets when its last client leaves.
exec 9>>/tmp/scissel-test-xvfb.lock
flock 9
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" 9>&- &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb said $DISPLAY but no client could open it"
flock -u 9

QT_QPA_PLATFORM=xcb "$demo" >"$work/demo.log" 2>&1 &
demo_pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "Scissel controls" | head -1)
[ -n "$wid" ] || { cat "$work/demo.log"; fail "the demo window did not appear"; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$wid")"  # X, Y, WIDTH, HEIGHT
[ "$WIDTH" = 600 ] && [ "$HEIGHT" = 390 ] || fail "window is ${WIDTH}x${HEIGHT}, not 600x390"

settle() { sleep 0.4; }
# grab NAME [W H X Y]: a screenshot of the screen or of a part of the window (window coordinates).
grab() {
  if [ $# -eq 1 ]; then
    import -window root "$work/$1.png"
  else
    import -window root -crop "$2x$3+$((X + $4))+$((Y + $5))" +repage "$work/$1.png"
  fi
}
differing() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1; }
click() {
  xdotool mousemove "$((X + $1))" "$((Y + $2))" mousedown 1 mouseup 1
  settle
}

# The range label: 216 x 10 dialog units at 12,100 are 324 x 16 pixels at 18,163.
label="324 16 18 163"
grab label_before $label
cp "$work/label_before.png" "$shots/demo-label-before.png"
# Drag the band between the two boxes to the right with the button held down.
xdotool mousemove "$((X + 180))" "$((Y + 142))" mousedown 1
for dx in 5 10 15 20 25 30 35 40; do xdotool mousemove "$((X + 180 + dx))" "$((Y + 142))"; sleep 0.05; done
xdotool mouseup 1
settle
grab label_after $label
[ "$(differing label_before label_after)" != 0 ] || fail "dragging the slider did not change the label"
xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key F5
settle
grab label_repainted $label
cp "$work/label_after.png" "$shots/demo-label-after-drag.png"
diff=$(differing label_after label_repainted)
[ "$diff" = 0 ] || fail "the changed label differs from a full repaint in $diff pixels (old text left behind)"

# The skin menu button pops up the owner-drawn menu with the toolbar's images, under the button.
menu_crop() { import -window root -crop "150x100+$((X + 570))+$((Y + 25))" +repage "$work/$1.png"; }
menu_crop menu_closed
click 579 14
grab with_menu
cp "$work/with_menu.png" "$shots/demo-menu.png"
menu_crop menu_open
xdotool key Escape
settle
[ "$(differing menu_closed menu_open)" -gt 500 ] || fail "no pop-up menu appeared under the menu button"

# A click on the palette's centre cell reports white in the colour label.
colour="210 13 366 137"
grab colour_before $colour
click 471 252
grab colour_after $colour
[ "$(differing colour_before colour_after)" != 0 ] || fail "the palette click did not change the colour label"
xdotool key F5
settle
grab colour_repainted $colour
diff=$(differing colour_after colour_repainted)
[ "$diff" = 0 ] || fail "the colour label differs from a full repaint in $diff pixels"

# Hovering the Start button shows its over image.
grab start_normal 76 76 366 39
xdotool mousemove "$((X + 404))" "$((Y + 77))"
settle
grab start_over 76 76 366 39
[ "$(differing start_normal start_over)" -gt 100 ] || fail "the Start button shows no hover image"

import -window root -crop "600x390+$X+$Y" +repage "$shots/demo-xvfb.png"
echo "PASS"
