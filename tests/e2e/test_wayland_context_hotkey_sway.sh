#!/usr/bin/env bash
# On sway (under with-wayland): a native terminal (foot) in front, its shell in ~/shop showing the
# folder in its title. Super+Shift+P, pressed on the seat, opens the panel and never reaches the
# terminal; the panel names the terminal and the folder and shows that folder's workspace; after
# a `cd` to ~/code/api the next opening shows the new folder; Return copies its prompt for a
# native client (wl-paste); Escape gives the keys back to the terminal; the panel's own window never becomes the context; after `swaymsg reload` the key
# still opens the panel, and once the app has quit it is bound no more; nor once it was killed.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "$ORRIS_E2E_COMPOSITOR" = sway ] || fail "a sway test (run it under with-wayland with ORRIS_E2E_COMPOSITOR=sway)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"

make_context_home shop Shop code/api API
launch_app "$1"

# open_by_hot_key SHOT: presses the hot key with the terminal in front and waits for the panel.
open_by_hot_key() {
    [ "$(focused_pid)" = "$shell_terminal_pid" ] || fail "the terminal does not have the keys before $1"
    press_super_shift_p
    wait_panel_shown 10000 || fail "Super+Shift+P did not open the panel ($1)"
    wait_geometry_settled "$panel"
    screenshot "wayland-sway-$1"
}
close_by_escape() {
    press_escape_in_app
    # Right after its details card closed, the panel may still count the card as open (it takes no
    # keys under an open card) and let the first Escape pass: a user presses it again.
    if ! wait_unmapped "$panel" 2000; then
        press_escape_in_app
        wait_unmapped "$panel" 10000 ||
            fail "Escape did not close the panel (keys with process $(focused_pid), X focus $(xdotool getwindowfocus 2>&1 | head -n 1), panel $panel)"
    fi
    local deadline=$(($(now_ms) + 10000))
    until [ "$(focused_pid)" = "$shell_terminal_pid" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "Escape left the keys with process $(focused_pid), not the terminal"
        sleep 0.05
    done
}

start_shell_terminal "~/shop"
started=$(now_ms)
open_by_hot_key 1-shop
expect_panel_context shop Shop API
# The panel's window has the keys: it is not the context.
[ "$(focused_pid)" = "$app_pid" ] || fail "the panel does not have the keys (process $(focused_pid))"
close_by_escape
# Nothing of the hot key or of Escape reached the terminal; what is typed now does (the first key
# of a new virtual keyboard may be lost to its keymap: only that something arrives counts).
[ -s "$shell_typed" ] && fail "the terminal got keys of the hot key or Escape: $(od -c "$shell_typed" | head -n 3)"
type_on_seat "okay"
poll_10s test -s "$shell_typed" || fail "keys typed after Escape did not reach the terminal (it has the keys: $(focused_pid))"
: >"$shell_typed"

shell_cd "~/code/api"
open_by_hot_key 2-api
expect_panel_context api API Shop
close_by_escape

# Opened again at once: still the terminal, never the panel that just closed. Return copies the
# workspace's prompt, which a native client reads as it was written.
open_by_hot_key 3-again
expect_panel_context api API Shop
copy_with_return "API text"

# sway_bindings: prints "subscribed", then the command of each key binding sway runs, one a line,
# as sway tells them.
sway_bindings() {
    python3 -u - "$SWAYSOCK" <<'PY'
import json, socket, struct, sys
connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect(sys.argv[1])
connection.sendall(b"i3-ipc" + struct.pack("=II", 11, 2) + b'["binding"]')
def read(count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            sys.exit(0)
        data += chunk
    return data
while True:
    length, kind = struct.unpack("=II", read(14)[6:])
    body = json.loads(read(length))
    print(body.get("binding", {}).get("command", "") if kind & 0x80000000 else "subscribed")
PY
}
# watch_bindings: starts watching the bindings sway runs, before whatever makes the app bind its
# key (again); open_once_bound reads the watch.
watch_bindings() {
    bindings=$(mktemp)
    sway_bindings >"$bindings" &
    bindings_watch=$!
    poll_10s grep -q '^subscribed$' "$bindings" || fail "sway's binding events did not come"
}
# open_once_bound WHEN: presses the key until sway runs the app's binding for it, once (a second
# press while the panel opens would shut it), then waits for the panel. A press before the app
# bound the key reached the terminal, as it should: the terminal's keys are forgotten.
open_once_bound() {
    local press
    for press in 1 2 3; do
        press_super_shift_p
        poll_10s grep -q 'orris-hollows-hotkey' "$bindings" && break
        [ "$press" -lt 3 ] || fail "sway ran no binding of the app's for Super+Shift+P $1"
    done
    kill "$bindings_watch"
    rm -f "$bindings"
    wait_panel_shown 10000 || fail "Super+Shift+P did not open the panel $1"
    wait_geometry_settled "$panel"
    : >"$shell_typed"
}

# A reload drops the bindings made at run time: the app binds its key again.
watch_bindings
swaymsg reload >/dev/null || fail "sway did not reload"
open_once_bound "after sway reloaded"
screenshot wayland-sway-4-after-reload
close_by_escape
sleep 0.2
[ -s "$shell_typed" ] && fail "the terminal got keys of the hot key or Escape: $(od -c "$shell_typed" | head -n 3)"
echo "checks took $(($(now_ms) - started)) ms"

kill -TERM "$app_pid"
wait_for_exit 10
# The binding went with the app.
swaymsg -t get_binding_state >/dev/null || fail "sway did not answer after the app ended"
if swaymsg "unbindsym Mod4+Shift+p" >/dev/null 2>&1; then
    fail "Super+Shift+P was still bound after the app ended"
fi

# Started again, and killed as a crash kills it: the key it bound does not stay swallowed by sway
# over every window. sway runs no binding for it and passes it to the terminal in front (which may
# type nothing for it: newer foot types nothing for a Super combination). A binding of the test's
# own, pressed next, shows when sway has handled the key: its event follows any the key made.
watch_bindings
launch_app "$1"
open_once_bound "after the app started again"
close_by_escape
crash_app
swaymsg 'bindsym Mod4+F12 nop orris-e2e-sync' >/dev/null || fail "sway did not take the test's binding"
watch_bindings
press_super_shift_p
wtype -M logo -k F12 -m logo
poll_10s grep -q 'orris-e2e-sync' "$bindings" || fail "sway ran no binding for the test's key"
ran=$(grep -v -e '^subscribed$' -e 'orris-e2e-sync' "$bindings")
[ -z "$ran" ] || fail "sway ran a binding for Super+Shift+P after the app was killed: $ran"
kill "$bindings_watch"
rm -f "$bindings"
[ "$(focused_pid)" = "$shell_terminal_pid" ] || fail "the terminal does not have the keys (process $(focused_pid))"
if swaymsg "unbindsym Mod4+Shift+p" >/dev/null 2>&1; then
    fail "Super+Shift+P was still bound after the app was killed"
fi
echo "PASS"
