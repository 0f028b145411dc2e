#!/usr/bin/env bash
# A player's walk through the real game under Xvfb, with real clicks: the
# title, the first-run nickname, the menu, every screen and back, a play, and
# back to the menu. Run inside an X display (xvfb-run) of 1280x720:
#   walkthrough.sh BINARY DATA_DIR LOG
# Fails (exit 1) naming the step whose scene never came.
set -u
bin=$1 data=$2 log=$3
"$bin" --data-dir "$data" --size 1280x720 >"$log" 2>&1 &
game=$!
trap 'kill $game 2>/dev/null' EXIT

scenes=()
expect() {  # waits until the game has opened exactly the scenes so far plus $1
  scenes+=("$1")
  local want; want=$(printf '%s\n' "${scenes[@]}")
  for _ in $(seq 1 200); do
    got=$(grep -o 'scene: .*' "$log" | sed 's/scene: //')
    if [ "$got" = "$want" ]; then sleep 0.7; return 0; fi  # and its curtain opens
    sleep 0.1
  done
  echo "walkthrough: expected the scenes" >&2; printf '  %s\n' "${scenes[@]}" >&2
  echo "but the game opened" >&2; printf '  %s\n' $got >&2
  exit 1
}
win=""
click() {  # x y in the window's pixels, from its top-left corner
  xdotool mousemove --window "$win" "$1" "$2" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1
}
key() { xdotool key --window "$win" "$1"; }

expect Start
for _ in $(seq 1 50); do
  win=$(xdotool search --pid $game 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "walkthrough: no window" >&2; exit 1; }

click 640 360;  expect SetNick      # a tap skips the title; no nickname yet
click 640 636;  expect Menu         # first run: save sits where cancel would be
click 405 556;  expect Scores
click 139 62;   expect Menu         # back
click 875 556;  expect LangSwitch
click 1040 280                      # Deutsch
click 640 630;  expect Menu
click 388 79;   expect SetNick      # change the nickname...
click 640 636;  expect Menu         # ...or not: cancel
click 358 660;  expect Test
key Escape;     expect Menu
click 405 338;  expect Game         # waves
sleep 0.5
key Escape                          # pause
sleep 0.6
click 640 485;  expect Menu         # back to the menu from the pause panel
key Escape;     sleep 0.5           # the menu keeps its place
grep -q '"LANGUAGE_PREFS"' "$data/prefs.json" || { echo "walkthrough: no prefs.json" >&2; exit 1; }
grep -q '"DE"' "$data/prefs.json" || { echo "walkthrough: the language was not stored" >&2; exit 1; }
[ "$(grep -c 'scene: ' "$log")" = "${#scenes[@]}" ] || { echo "walkthrough: Escape left the menu" >&2; exit 1; }
echo "walkthrough: ${scenes[*]}"
