#!/usr/bin/env bash
# On KDE Plasma's KWin (Wayland, headless), with a native Wayland terminal in front whose title
# shows its shell's folder, the app started with a SWAYSOCK left over from another session:
# Super+Shift+P, typed on KWin's seat, opens the panel and never reaches the terminal; the panel
# names the terminal and that folder; after a `cd` the next opening shows the new folder, and
# Return copies its prompt for a native client (wl-paste); Escape gives the keys back to the
# terminal; while one of the app's own windows is in front, the context stays the terminal;
# another program's script reporting through KWin changes nothing, and the app's own script,
# unloaded behind its back, is loaded again at the next opening. At quit the app takes its script
# and its shortcut back from KWin, and once it was killed its keeper does.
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
# Started with a SWAYSOCK left over from a sway session of the same boot (sway's configuration
# commonly hands its environment to the user's service manager): it names no compositor of this
# session, so the app passes it over and uses this desktop's own ways.
SWAYSOCK="$XDG_RUNTIME_DIR/sway-ipc.$(id -u).4242.sock" launch_app "$1"
grep -q "SWAYSOCK names no sway of this session" "$app_log" || fail "the app did not pass over the stale SWAYSOCK"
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
# Back to the terminal: the panel closed, the settings window left behind it.
for _ in 1 2 3; do
    press_escape
    wait_unmapped "$panel" 1000 && break
done
terminal_in_front() { [ "$(focused_pid)" = "$shell_terminal_pid" ]; }
kwin_activate "$shell_terminal_pid"
poll_10s terminal_in_front || fail "the terminal did not come back to the front (process $(focused_pid) has the keys)"
kwin_unload

plugin="orris-hollows-focus-$(printf '%s' "$app_home" | sha256sum | cut -c1-12)"
scripting() {
    gdbus call --session --dest org.kde.KWin --object-path /Scripting --method "org.kde.kwin.Scripting.$1" "${@:2}"
}
script_loaded() { [[ $(scripting isScriptLoaded "$plugin") == *true* ]]; }

# Another program's script, which KWin runs as it runs the app's, calls the app through KWin's
# own connection and reports a window of its choosing: lacking the secret of the app's script it
# is refused (the app's answer is watched on the bus), and the next opening shows the terminal.
# The app has more than one connection (the portal's hot key has its own): the one that serves the
# script's reports is the app's bus name here.
app_bus=
for name in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -n 1)
    [ "$pid" = "$app_pid" ] || continue
    gdbus introspect --session --dest "$name" --object-path /app/orris_hollows/KWinFocus 2>/dev/null |
        grep -q 'interface app\.orris_hollows\.KWinFocus' && app_bus=$name && break
done
[ -n "$app_bus" ] || fail "the app has no connection to the session bus"
answers=$(mktemp)
dbus-monitor --session "type='error',sender='$app_bus'" >"$answers" 2>&1 &
monitor=$!
poll_10s test -s "$answers" || fail "dbus-monitor did not start"
stranger=$(mktemp --suffix=.js)
cat >"$stranger" <<JS
callDBus("$app_bus", "/app/orris_hollows/KWinFocus", "app.orris_hollows.KWinFocus", "Activated",
         "a guess", "evil", 1, "evil: ~/shop", "evil.desktop");
JS
scripting loadScript "$stranger" orris-e2e-stranger >/dev/null || fail "KWin did not load the stranger's script"
scripting start >/dev/null || fail "KWin did not start the stranger's script"
refused() { grep -q "Only the app's own KWin script" "$answers"; }
poll_30s refused || fail "the app did not refuse the stranger's report: $(cat "$answers")"
kill "$monitor" 2>/dev/null
scripting unloadScript orris-e2e-stranger >/dev/null
open_with_hot_key cart Cart Shop 4-stranger-refused
escape_returns

# Anyone may unload the app's script behind it: the next opening asks KWin, which says it is gone,
# and the app loads it again; once its report is in, the panel shows the terminal again. A reading
# of the window in front still due from the letter typed just before (late on a loaded machine)
# may find it gone first: the app's log says when it did.
script_loaded || fail "KWin does not hold the app's script $plugin"
found_gone="KWin focus script was unloaded; loading it again"
gone_before=$(grep -c "$found_gone" "$app_log")
scripting unloadScript "$plugin" >/dev/null
pressed=$(now_ms)
press_super_shift_p
wait_mapped "$panel" 10000 || fail "Super+Shift+P did not open the panel after the script was unloaded"
loaded_again() { [ "$(grep -c "$found_gone" "$app_log")" -gt "$gone_before" ] && script_loaded; }
poll_30s loaded_again || fail "the app did not load its script $plugin again after it was unloaded"
echo "5-script-unloaded: the script loaded again within $(($(now_ms) - pressed)) ms of the key"
escape_returns
open_with_hot_key cart Cart Shop 5-script-back

# At quit the app takes back what it gave KWin: its script (and the file it was read from) and
# its shortcut.
kill -TERM "$app_pid"
wait_for_exit 10
gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.isScriptLoaded \
    "$plugin" | grep -q false || fail "KWin still holds the app's script $plugin after quit"
! compgen -G "$XDG_RUNTIME_DIR/orris-hollows-focus-*" >/dev/null || fail "the script file is left in the runtime folder"
left=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
    --method org.kde.KGlobalAccel.shortcut "['orris-hollows', 'toggle-panel', '', '']")
[ "$left" = "(@ai [],)" ] || fail "kglobalaccel still holds the app's shortcut after quit: $left"

# Started again, and killed as a crash kills it: KWin keeps neither its shortcut, which would
# swallow the key over every window, nor its script; the key reaches the terminal.
launch_app "$1"
deadline=$(($(now_ms) + 30000))
until is_mapped "$panel"; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "Super+Shift+P did not open the panel after the app started again"
    press_super_shift_p
    # A second press while the first one's panel opens would shut it.
    wait_mapped "$panel" 3000
done
escape_returns
crash_app
! script_loaded || fail "KWin still holds the app's script $plugin after the app was killed"
left=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
    --method org.kde.KGlobalAccel.shortcut "['orris-hollows', 'toggle-panel', '', '']")
[ "$left" = "(@ai [],)" ] || fail "kglobalaccel still holds the app's shortcut after the app was killed: $left"
kwin_keys 125 42 25
poll_10s test -s "$shell_typed" || fail "Super+Shift+P did not reach the terminal after the app was killed"
echo "PASS in $(($(now_ms) - started)) ms"
