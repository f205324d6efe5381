#!/usr/bin/env bash
# On GNOME Shell (under with-wayland, with the build's extension installed and enabled, as a user's
# install and next login leave it), with a native Wayland terminal in front whose title shows the
# project folder its shell is in, the app started with a SWAYSOCK left over from another session:
# - Super+Shift+P, pressed on the seat's keyboard (Mutter's remote desktop), opens the panel and
#   never reaches the terminal; the panel names the terminal and that folder's workspace;
# - Escape gives the keys back to the terminal;
# - after a cd, the next opening names the new folder, and Return copies its prompt, which the
#   terminal pastes as it was written;
# - the app's own windows never become the context (the hot key over its settings window);
# - turned off, the extension is named in the detection details as the step to take; turned on
#   again, the context and the hot key come back without a restart of the app;
# - an app that dies leaves no key held in the shell.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = gnome ] && [ -n "${ORRIS_E2E_GNOME_KEYS:-}" ] ||
    fail "not a GNOME Shell session of with-wayland"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
app=$1
uuid=$(gnome_extension_uuid)

# extension_state [UUID]: the shell's state of the extension (1 running, 2 off, 4 out of date).
extension_state() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Extensions.GetExtensionInfo "${1:-$uuid}" |
        sed -n "s/.*'state': <\([0-9]*\)\.0>.*/\1/p"
}
state_is() { [ "$(extension_state)" = "$1" ]; }
terminal_has_keys() { [ "$(focused_pid)" = "$shell_terminal_pid" ]; }
app_has_keys() { [ "$(focused_pid)" = "$app_pid" ]; }
# open_with_hot_key: Super+Shift+P on the seat opens the panel.
open_with_hot_key() {
    press_super_shift_p
    wait_mapped "$panel" 10000 || fail "Super+Shift+P on the seat did not open the panel (the terminal got:
$(od -c "$shell_typed" | head -n 3))"
    wait_geometry_settled "$panel"
}

# Both copies are installed and turned on, as an install and a user who turned "Orris Hollows" on
# leave them: the shell runs the copy made for it and refuses the other by its shell versions.
state_is 1 || fail "GNOME Shell $(gnome_shell_major) does not run $uuid (state $(extension_state))"
[ "$(extension_state "$(gnome_other_extension_uuid)")" = 4 ] ||
    fail "GNOME Shell $(gnome_shell_major) does not refuse $(gnome_other_extension_uuid) as out of date"

make_context_home shop Shop garden Garden

start_shell_terminal "~/shop"
# Started with a SWAYSOCK left over from a sway session of the same boot (sway's configuration
# commonly hands its environment to the user's service manager): it names no compositor of this
# session, so the app passes it over and uses this desktop's own ways.
SWAYSOCK="$XDG_RUNTIME_DIR/sway-ipc.$(id -u).4242.sock" launch_app "$app"
grep -q "SWAYSOCK names no sway of this session" "$app_log" || fail "the app did not pass over the stale SWAYSOCK"
poll_10s terminal_has_keys || fail "the terminal lost the keys to the app's start: $(focused_pid)"
poll_10s gnome_app_grabbed || fail "the extension grabbed no key for the app"

# The hot key over the native terminal; the panel (ours, with the keys) is never the context.
open_with_hot_key
expect_panel_context shop Shop Garden
screenshot wayland-gnome-1-hot-key-over-terminal
[ ! -s "$shell_typed" ] || fail "the hot key reached the terminal: $(od -c "$shell_typed" | head -n 3)"

# Escape: the keys are the terminal's again, and what is typed next reaches it.
escape_panel_away
poll_10s terminal_has_keys || fail "the keys did not go back to the terminal: $(focused_pid)"
type_on_seat x
wait_file_matches x "$shell_typed" || fail "the terminal did not get the key typed after Escape"

# A cd in the terminal: the next opening is on the new folder.
shell_cd "~/garden"
open_with_hot_key
expect_panel_context garden Garden Shop
screenshot wayland-gnome-2-after-cd
# Return copies the workspace's prompt; the terminal, a native client, pastes it as it was written.
copy_with_return "Garden text"

# The app's settings window in front (opened from the panel with Ctrl+,): the hot key still opens
# the panel on the terminal's folder.
toggle() { run_in_home timeout 20 "$app" --toggle >>"$app_log" 2>&1 || fail "orris-hollows --toggle ended with status $?"; }
open_with_hot_key
xdotool key --clearmodifiers ctrl+comma
settings=$(wait_for_window --onlyvisible --name '^Orris Hollows Settings$') || exit 1
settings_in_front() { [ "$(active_x_window)" = "$(printf '0x%x' "$settings")" ] && app_has_keys; }
if ! wait_unmapped "$panel" 2000; then
    toggle
    wait_unmapped "$panel" 10000 || fail "--toggle did not close the panel"
fi
poll_10s settings_in_front || fail "the settings window is not in front: X $(active_x_window), keys with $(focused_pid)"
open_with_hot_key
expect_panel_context garden Garden Shop
screenshot wayland-gnome-3-over-own-settings
escape_panel_away
poll_10s settings_in_front || fail "the keys did not go back to the settings window: $(focused_pid)"
xdotool key --clearmodifiers ctrl+w
wait_unmapped "$settings" 10000 || fail "Ctrl+W did not close the settings window"
poll_10s terminal_has_keys || fail "the keys did not go back to the terminal: $(focused_pid)"

# Turned off (as the Extensions app does): the details name the step the user must take.
gnome-extensions disable "$uuid" || fail "gnome-extensions could not turn the extension off"
poll_10s state_is 2 || fail "the extension did not turn off (state $(extension_state))"
toggle
wait_mapped "$panel" 10000 || fail "--toggle did not open the panel"
wait_geometry_settled "$panel"
missing() {
    view=$(/usr/bin/python3 "$wayland_helpers/panel_details.py" details 2>&1)
    grep -qF "gnome-extensions enable $uuid" <<<"$view"
}
poll_10s missing || fail "the details do not name the extension to turn on:
$view"
echo "off: $(echo "$view" | grep -F "gnome-extensions enable")"
screenshot wayland-gnome-4-extension-off
escape_panel_away

# On again: the app follows the terminal and holds the hot key again by itself.
gnome-extensions enable "$uuid" || fail "gnome-extensions could not turn the extension on"
poll_10s state_is 1 || fail "the extension did not turn on again (state $(extension_state))"
poll_10s terminal_has_keys || fail "the terminal does not have the keys: $(focused_pid)"
: >"$shell_typed"
# Registering again follows the shell's announcement; give it a moment before the key.
sleep 1
open_with_hot_key
expect_panel_context garden Garden Shop
[ ! -s "$shell_typed" ] || fail "the hot key reached the terminal after the extension came back"
screenshot wayland-gnome-5-extension-on-again
escape_panel_away

# The app dies: the shell keeps no grab of its. The next owner of the app's bus name (which the
# bridge answers alone) can grab the key.
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
released() {
    grab=$(/usr/bin/python3 "$wayland_helpers/shell_bridge_client.py" own 'GrabAccelerator=<Super><Shift>p' 2>&1)
    [[ "$grab" =~ ^"own ok 1"$'\n''GrabAccelerator=<Super><Shift>p ok '[1-9][0-9]*$ ]]
}
poll_10s released || fail "Super+Shift+P is still held after the app died: $grab"
echo "PASS"
