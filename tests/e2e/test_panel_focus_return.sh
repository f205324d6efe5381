#!/usr/bin/env bash
# The panel leaves the keys where the user typed: with a terminal active, the panel opened by a
# click on the capsule and by the hot key, then closed with Escape, hands the keyboard back, and
# text typed next lands in the terminal; so does the workspace manager, opened from the capsule's
# menu and closed with Ctrl+W. Also run under i3 (where a click on a window makes it
# active, unless it refuses the keyboard) and KWin (which leaves the keyboard on no window when
# the panel goes).
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
launch_app "$1"
typed="$app_home/typed.txt"
: >"$typed"
# cat writes each line as the terminal hands it over.
xterm -T "typing here" -e sh -c "exec cat >'$typed'" &
extra_pids+=($!)
terminal=$(wait_for_window --name '^typing here$') || exit 1
wait_mapped "$terminal" 10000 || fail "the terminal was not mapped"

# focus_on ID: the window manager names ID active and the X input focus is on it.
focus_on() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
activate() {
    xdotool windowactivate "$1" 2>/dev/null
    focus_on "$1"
}
poll_10s activate "$terminal" || fail "the terminal did not take the keys at the start"

# type_line TEXT: types the line and waits for the terminal to pass it on.
type_line() {
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_file_matches "^$1\$" "$typed" ||
        fail "\"$1\" did not reach the terminal (active: $(xdotool getactivewindow 2>&1), focus: $(xdotool getwindowfocus 2>&1), terminal: $terminal)"
}
type_line first

# close_with_escape HOW: Escape in the open panel, then the keys must be the terminal's again.
close_with_escape() {
    poll_10s focus_on "$panel" || fail "the panel opened by $1 did not take the keys (focus: $(xdotool getwindowfocus 2>&1))"
    wait_geometry_settled "$panel"
    screenshot "focus-return-$ORRIS_E2E_WM-$1"
    xdotool key Escape
    wait_unmapped "$panel" 10000 || fail "Escape did not close the panel opened by $1"
    poll_10s focus_on "$terminal" ||
        fail "after the panel opened by $1 closed the keys went elsewhere (active: $(xdotool getactivewindow 2>&1), focus: $(xdotool getwindowfocus 2>&1), capsule: $capsule, panel: $panel, terminal: $terminal)"
}

point_at_capsule
sleep 0.3
xdotool click 1
wait_mapped "$panel" 10000 || fail "a click on the capsule did not open the panel"
# The click gave the capsule nothing to hold.
[ "$(xdotool getactivewindow 2>/dev/null)" != "$capsule" ] || fail "the capsule became the active window"
close_with_escape click
type_line second

xdotool mousemove 20 400
xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel"
close_with_escape key
type_line third

read -r _ _ cw ch < <(window_geometry "$capsule")
point_at_capsule
sleep 0.3
open_menu "$capsule" $((cw / 2)) $((ch / 2))
screenshot "focus-return-$ORRIS_E2E_WM-menu"
pick_menu_row 2
manager=$(wait_for_window --onlyvisible --name '^Workspace Manager$') || exit 1
poll_10s focus_on "$manager" || fail "the manager did not take the keys"
xdotool key ctrl+w
wait_unmapped "$manager" 10000 || fail "Ctrl+W did not close the manager"
poll_10s focus_on "$terminal" ||
    fail "after the manager closed the keys went elsewhere (active: $(xdotool getactivewindow 2>&1), capsule: $capsule, terminal: $terminal)"
type_line fourth

[ "$(cat "$typed")" = "$(printf 'first\nsecond\nthird\nfourth')" ] || fail "the terminal got: $(cat "$typed")"
echo "PASS"
