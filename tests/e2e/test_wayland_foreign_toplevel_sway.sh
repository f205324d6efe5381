#!/usr/bin/env bash
# On sway as on another wlroots compositor (under with-wayland, the app started without SWAYSOCK):
# the window in front comes from the foreign toplevel protocol. A native terminal (foot) in front,
# its shell in ~/shop showing the folder in its title: the panel, opened with --toggle, names the
# terminal and the folder; after a `cd` to ~/code/api the next opening shows the new folder; the
# panel's own window, which has the keys while it is open, never becomes the context.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "$ORRIS_E2E_COMPOSITOR" = sway ] || fail "a sway test (run it under with-wayland with ORRIS_E2E_COMPOSITOR=sway)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"

make_home
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
set_setting OrrisHollows.firstRunTipsDismissed.v1 true
add_folder_workspace shop Shop
add_folder_workspace code/api API
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Without sway's socket the session is "another wlroots compositor" to the app.
app="$app_home/without-sway"
printf '#!/bin/sh\nunset SWAYSOCK\nexec "%s" "$@"\n' "$1" >"$app"
chmod +x "$app"
launch_app "$app"

toggle() {
    run_in_home timeout 20 "$app" --toggle >>"$app_log" 2>&1 || fail "--toggle ended with status $?"
}
# open_panel_over_terminal SHOT: with the terminal in front, opens the panel with --toggle.
open_panel_over_terminal() {
    [ "$(focused_pid)" = "$shell_terminal_pid" ] || fail "the terminal does not have the keys before $1"
    toggle
    wait_panel_shown 10000 || fail "--toggle did not open the panel ($1)"
    wait_geometry_settled "$panel"
    screenshot "wayland-foreign-toplevel-$1"
}
close_panel() {
    toggle
    wait_unmapped "$panel" 10000 || fail "--toggle did not close the panel"
    local deadline=$(($(now_ms) + 10000))
    until [ "$(focused_pid)" = "$shell_terminal_pid" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "closing the panel left the keys with process $(focused_pid)"
        sleep 0.05
    done
}

start_shell_terminal "~/shop"
started=$(now_ms)
open_panel_over_terminal 1-shop
expect_panel_context shop Shop API
[ "$(focused_pid)" = "$app_pid" ] || fail "the panel does not have the keys (process $(focused_pid))"
close_panel

shell_cd "~/code/api"
open_panel_over_terminal 2-api
expect_panel_context api API Shop
close_panel
open_panel_over_terminal 3-again
expect_panel_context api API Shop
close_panel
echo "checks took $(($(now_ms) - started)) ms"

kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
