#!/usr/bin/env bash
# On KDE Plasma's KWin (Wayland, headless), with a native Wayland terminal in front whose title
# shows its shell's folder: Super+Shift+P, typed on KWin's seat, opens the panel and never reaches
# the terminal; the panel names the terminal and that folder; after a `cd` the next opening shows
# the new folder, and Return copies its prompt for a native client (wl-paste); Escape gives the
# keys back to the terminal; while one of the app's own windows is in front, the context stays
# the terminal. At quit the app takes its script and its shortcut back from KWin.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = kwin ] && [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] ||
    fail "not a KWin session with Xwayland (run it under with-wayland with ORRIS_E2E_COMPOSITOR=kwin)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
shot=wayland-kwin-context-hotkey
started=$(now_ms)

make_context_home shop Shop cart Cart
launch_app "$1"
start_shell_terminal "~/shop"

# open_with_hot_key FOLDER WORKSPACE OTHER SHOT: Super+Shift+P on the seat opens the panel, which
# names the terminal and FOLDER (the folder's name) and shows WORKSPACE's prompt; the key stayed
# out of the terminal, and one press toggled the panel once.
open_with_hot_key() {
    local pressed
    pressed=$(now_ms)
    press_super_shift_p
    wait_mapped "$panel" 10000 || fail "Super+Shift+P did not open the panel ($4)"
    echo "$4: panel mapped $(($(now_ms) - pressed)) ms after the key"
    wait_geometry_settled "$panel"
    expect_panel_context "$1" "$2" "$3"
    screenshot "$shot-$4"
    is_mapped "$panel" || fail "the panel closed again after one press ($4)"
    [ ! -s "$shell_typed" ] || fail "the terminal got the hot key ($4): $(od -c "$shell_typed" | head -n 3)"
}
# escape_returns: Escape closes the panel (the details popover first, when open) and the keys go
# back to the terminal: a letter typed next reaches it.
escape_returns() {
    for _ in 1 2 3; do
        press_escape
        wait_unmapped "$panel" 1000 && break
    done
    ! is_mapped "$panel" || fail "Escape did not close the panel"
    local pid
    pid=$(focused_pid)
    [ "$pid" = "$shell_terminal_pid" ] || fail "after Escape process $pid has the keys, not the terminal"
    type_on_seat x
    poll_10s grep -q x "$shell_typed" || fail "the letter typed after Escape did not reach the terminal"
    : >"$shell_typed"
}

open_with_hot_key shop Shop Cart 1-shop
escape_returns

# The shell moves; the next opening shows the new folder.
shell_cd "~/cart"
open_with_hot_key cart Cart Shop 2-cart
# Return copies the workspace's prompt, which a native client reads as it was written.
copy_with_return "Cart text"
poll_10s test "$(focused_pid)" = "$shell_terminal_pid" ||
    fail "after the copy process $(focused_pid) has the keys, not the terminal"

# One of the app's own windows in front (Settings, opened from the panel with Ctrl+,): the context
# stays the terminal the user was in.
press_super_shift_p
wait_mapped "$panel" 10000 || fail "Super+Shift+P did not open the panel a third time"
kwin_keys 29 51
own_in_front() { [ "$(focused_pid)" = "$app_pid" ] && ! is_mapped "$panel"; }
poll_10s own_in_front || fail "the settings window did not come to the front (process $(focused_pid) has the keys)"
open_with_hot_key cart Cart Shop 3-own-window-in-front
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"

# At quit the app takes back what it gave KWin: its script (and the file it was read from) and
# its shortcut.
kill -TERM "$app_pid"
wait_for_exit 10
plugin="orris-hollows-focus-$(printf '%s' "$app_home" | sha256sum | cut -c1-12)"
gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.isScriptLoaded \
    "$plugin" | grep -q false || fail "KWin still holds the app's script $plugin after quit"
! compgen -G "$XDG_RUNTIME_DIR/orris-hollows-focus-*" >/dev/null || fail "the script file is left in the runtime folder"
left=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
    --method org.kde.KGlobalAccel.shortcut "['orris-hollows', 'toggle-panel', '', '']")
[ "$left" = "(@ai [],)" ] || fail "kglobalaccel still holds the app's shortcut after quit: $left"
echo "PASS in $(($(now_ms) - started)) ms"
