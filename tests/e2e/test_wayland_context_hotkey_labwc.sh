#!/usr/bin/env bash
# On labwc (Wayland, headless), a wlroots compositor with the foreign toplevel protocol, set up as
# the README asks of a user of another wlroots compositor: Super+Shift+P bound in labwc's own
# configuration to `orris-hollows --toggle`. With a native Wayland terminal in front whose title
# shows its shell's folder: the key opens the panel and never reaches the terminal; the panel names
# the terminal and that folder; after a `cd` the next opening shows the new folder at once; Return
# copies its prompt for a native client (wl-paste); Escape gives the keys back to the terminal.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = labwc ] && [ -n "${ORRIS_E2E_LABWC_HOTKEY:-}" ] && [ -n "${DISPLAY:-}" ] ||
    fail "not a labwc session with Xwayland (run it under with-wayland with ORRIS_E2E_COMPOSITOR=labwc)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
shot=wayland-labwc-context-hotkey
started=$(now_ms)

make_context_home shop Shop cart Cart
launch_app "$1"
# The user's binding in labwc's rc.xml runs this.
printf '#!/bin/sh\nexec env HOME="%s" XDG_CONFIG_HOME="%s" XDG_DATA_HOME="%s" "%s" --toggle\n' \
    "$app_home" "$app_home/.config" "$app_home/.local/share" "$1" >"$ORRIS_E2E_LABWC_HOTKEY"
start_shell_terminal "~/shop"

# open_with_hot_key FOLDER WORKSPACE OTHER SHOT: Super+Shift+P on the seat opens the panel, which
# names the terminal and FOLDER and shows WORKSPACE's prompt; the key stayed out of the terminal.
open_with_hot_key() {
    local pressed
    [ "$(focused_pid)" = "$shell_terminal_pid" ] || fail "the terminal does not have the keys before $4"
    pressed=$(now_ms)
    press_super_shift_p
    wait_mapped "$panel" 10000 || fail "Super+Shift+P did not open the panel ($4)"
    echo "$4: panel mapped $(($(now_ms) - pressed)) ms after the key"
    wait_geometry_settled "$panel"
    expect_panel_context "$1" "$2" "$3"
    screenshot "$shot-$4"
    [ ! -s "$shell_typed" ] || fail "the terminal got the hot key ($4): $(od -c "$shell_typed" | head -n 3)"
}
# keys_back: the terminal has the keys again, and a letter typed on the seat reaches it.
keys_back() {
    poll_10s test "$(focused_pid)" = "$shell_terminal_pid" ||
        fail "after $1 process $(focused_pid) has the keys, not the terminal"
    type_on_seat x
    poll_10s grep -q x "$shell_typed" || fail "the letter typed after $1 did not reach the terminal"
    : >"$shell_typed"
}

open_with_hot_key shop Shop Cart 1-shop
for _ in 1 2 3; do
    press_escape_in_app
    wait_unmapped "$panel" 1000 && break
done
! is_mapped "$panel" || fail "Escape did not close the panel"
keys_back Escape

# The shell moves; the next opening shows the new folder, and Return copies its prompt.
shell_cd "~/cart"
open_with_hot_key cart Cart Shop 2-cart
copy_with_return "Cart text"
keys_back "the copy"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
echo "PASS in $(($(now_ms) - started)) ms"
