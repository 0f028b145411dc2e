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
# True once the game has opened exactly the scenes so far plus $1; waits up to $2 tenths of a second.
reached() {
  local want; want=$(printf '%s\n' "${scenes[@]}" "$1")
  for _ in $(seq 1 "$2"); do
    [ "$(grep -o 'scene: .*' "$log" | sed 's/scene: //')" = "$want" ] && return 0
    sleep 0.1
  done
  return 1
}
fail() {
  echo "walkthrough: expected the scenes" >&2; printf '  %s\n' "${scenes[@]}" "$1" >&2
  echo "but the game opened" >&2; grep -o 'scene: .*' "$log" | sed 's/^/  /' >&2
  exit 1
}
# Waits for the scene, then for its curtain to open (a busy machine may run few frames).
expect() {
  reached "$1" 300 || fail "$1"
  scenes+=("$1")
  sleep 1
}
win=""
click() {  # x y in the window's pixels, from its top-left corner
  xdotool mousemove --window "$win" "$1" "$2" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1
}
# Clicks until the scene comes: a click the closed curtain took is tried again.
go() {
  for _ in 1 2 3 4; do
    click "$1" "$2"
    if reached "$3" 40; then scenes+=("$3"); sleep 1; return 0; fi
  done
  fail "$3"
}
key() { xdotool key --window "$win" "$1"; }

expect Start
for _ in $(seq 1 50); do
  win=$(xdotool search --pid $game 2>/dev/null | head -1)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "walkthrough: no window" >&2; exit 1; }

go 640 360 SetNick                 # a tap skips the title; no nickname yet
go 640 636 Menu                    # first run: save sits where cancel would be
go 405 556 Scores
go 139 62 Menu                     # back
go 875 556 LangSwitch
click 1040 280; sleep 0.5          # Deutsch
go 640 630 Menu
go 388 79 SetNick                  # change the nickname...
go 640 636 Menu                    # ...or not: cancel
go 358 660 Test
key Escape;     expect Menu
go 405 338 Game                    # waves
sleep 1
key Escape                         # pause
sleep 1
go 640 485 Menu                    # back to the menu from the pause panel
key Escape;     sleep 1            # the menu keeps its place
grep -q '"LANGUAGE_PREFS"' "$data/prefs.json" || { echo "walkthrough: no prefs.json" >&2; exit 1; }
grep -q '"DE"' "$data/prefs.json" || { echo "walkthrough: the language was not stored" >&2; exit 1; }
[ "$(grep -c 'scene: ' "$log")" = "${#scenes[@]}" ] || { echo "walkthrough: Escape left the menu" >&2; exit 1; }
echo "walkthrough: ${scenes[*]}"
