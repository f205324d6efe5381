#!/usr/bin/env bash
# On GNOME Shell (under with-wayland, with the build's extension installed and enabled), the
# extension's bridge serves Orris Hollows and no one else:
# - before the app starts, a program that owns the app's bus name is the app to the bridge: it is
#   told the focused window and grabs a combination with Alt and Super, but not a key without
#   Control, Alt or Super (a, Shift+A) nor Control with an editing key (Ctrl+C, Ctrl+Shift+V,
#   Ctrl+Z), nor any key spelled otherwise than the app spells its keys (a key code, another case,
#   another modifier name, another layout's key); once it gives the name up it is refused, its
#   watch of the focus ends, and what it held is released;
# - while the app runs it holds the name: another program can neither take the name over nor watch
#   the focus, grab a key (a, Ctrl+C, or one the bridge would grab for the app) or release one; the
#   bridge refuses each call with AccessDenied;
# - a program that listens to all of the shell's signals hears none of the focus changes and key
#   presses that the bridge sends the app;
# - and the app's key still opens its panel over the terminal, on the folder the terminal is in.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = gnome ] && [ -n "${ORRIS_E2E_GNOME_KEYS:-}" ] ||
    fail "not a GNOME Shell session of with-wayland"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
app=$1
denied=org.freedesktop.DBus.Error.AccessDenied
reserved=app.orris_hollows.ShellBridge1.Error.ReservedAccelerator
invalid=app.orris_hollows.ShellBridge1.Error.InvalidAccelerator

# client STEP...: shell_bridge_client.py's lines, each step on one connection of its own run.
client() { /usr/bin/python3 "$wayland_helpers/shell_bridge_client.py" "$@"; }
# expect_lines EXPECTED ACTUAL: each line of ACTUAL matches the extended regular expression on the
# same line of EXPECTED, and there are as many.
expect_lines() {
    local expected actual index=0
    mapfile -t expected <<<"$1"
    mapfile -t actual <<<"$2"
    [ "${#expected[@]}" = "${#actual[@]}" ] || fail "the bridge's answers were
$2
where these were expected:
$1"
    for index in "${!expected[@]}"; do
        [[ "${actual[index]}" =~ ^${expected[index]}$ ]] || fail "the bridge answered
${actual[index]}
where this was expected:
${expected[index]}
(all answers:
$2)"
    done
}
# stranger METHOD [ARGS]: gdbus's answer to a call of the bridge by a program of the session.
stranger() {
    gdbus call --session --dest org.gnome.Shell --object-path /app/orris_hollows/ShellBridge \
        --method "app.orris_hollows.ShellBridge1.$1" "${@:2}" 2>&1
}
terminal_has_keys() { [ "$(focused_pid)" = "$shell_terminal_pid" ]; }

make_context_home shop Shop garden Garden
start_shell_terminal "~/shop"

# The name's owner, before the app runs. Its watch and a grab go with the name: asked again under
# the name, the same combination is a new grab with another action number. The shell reads
# "0x36" as the key code of C, names in any case ("U63" and "0X63" are the keysym c), and other
# layouts' names: each is a spelling that the app never sends.
answers=$(client own WatchFocus watchers=1 GrabAccelerator=a 'GrabAccelerator=<Shift>a' \
    'GrabAccelerator=<Control>c' 'GrabAccelerator=<Control><Shift>v' 'GrabAccelerator=<Control>z' \
    'GrabAccelerator=<Control>0x36' 'GrabAccelerator=<Control>U63' 'GrabAccelerator=<Control>0X63' \
    'GrabAccelerator=<Control>C' 'GrabAccelerator=<Primary>c' 'GrabAccelerator=<Ctrl>c' \
    'GrabAccelerator=<Control>Cyrillic_es' 'GrabAccelerator=<Alt><Super>F9' release watchers=0 \
    WatchFocus 'GrabAccelerator=<Alt><Super>F10' UngrabAccelerator=last own 'GrabAccelerator=<Alt><Super>F9')
echo "$answers"
expect_lines "own ok 1
WatchFocus ok \{.*'pid': $shell_terminal_pid[,}].*
watchers=1 ok 1
GrabAccelerator=a error $reserved
GrabAccelerator=<Shift>a error $reserved
GrabAccelerator=<Control>c error $reserved
GrabAccelerator=<Control><Shift>v error $reserved
GrabAccelerator=<Control>z error $reserved
GrabAccelerator=<Control>0x36 error $invalid
GrabAccelerator=<Control>U63 error $invalid
GrabAccelerator=<Control>0X63 error $invalid
GrabAccelerator=<Control>C error $invalid
GrabAccelerator=<Primary>c error $invalid
GrabAccelerator=<Ctrl>c error $invalid
GrabAccelerator=<Control>Cyrillic_es error $invalid
GrabAccelerator=<Alt><Super>F9 ok [1-9][0-9]*
release ok 1
watchers=0 ok 0
WatchFocus error $denied
GrabAccelerator=<Alt><Super>F10 error $denied
UngrabAccelerator=last error $denied
own ok 1
GrabAccelerator=<Alt><Super>F9 ok [1-9][0-9]*" "$answers"
grabs=$(grep '^GrabAccelerator=<Alt><Super>F9 ok ' <<<"$answers" | sed 's/.* //')
first=$(sed -n 1p <<<"$grabs")
again=$(sed -n 2p <<<"$grabs")
[ "$first" != "$again" ] || fail "the grab of <Alt><Super>F9 outlived its owner's hold on the name (action $first)"

# The client ended holding the name; the bus lets it go when it sees the connection close.
name_is_free() {
    owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner app.orris_hollows.OrrisHollows 2>&1)
    [ "$owner" = "(false,)" ]
}
poll_30s name_is_free || fail "app.orris_hollows.OrrisHollows is still held after its client ended: $owner"
launch_app "$app"
poll_10s terminal_has_keys || fail "the terminal lost the keys to the app's start: $(focused_pid)"
# The app holds the name while it runs.
app_owns_name() {
    owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID app.orris_hollows.OrrisHollows 2>&1)
    [ "$owner" = "(uint32 $app_pid,)" ]
}
poll_30s app_owns_name || fail "app.orris_hollows.OrrisHollows is not the app's ($app_pid): $owner"
poll_10s gnome_app_grabbed || fail "the extension grabbed no key for the app"

# A program that listens to every signal the shell sends: it must hear the probe's broadcast
# marks, and nothing of the bridge's.
monitor_log=$app_home/monitor.log
gdbus monitor --session --dest org.gnome.Shell >"$monitor_log" 2>&1 &
extra_pids+=($!)
mark() {
    gdbus call --session --dest org.gnome.Shell --object-path /app/orris_hollows/E2EProbe \
        --method app.orris_hollows.E2EProbe.Mark "$1" >/dev/null
}
marked() { mark "$1" && grep -qF "Marked ('$1',)" "$monitor_log"; }
poll_30s marked listening || fail "gdbus monitor heard no broadcast signal of the shell: $(cat "$monitor_log")"

# Other programs, while the app runs.
for call in WatchFocus UnwatchFocus "GrabAccelerator a" "GrabAccelerator <Control>c" \
    "GrabAccelerator <Alt><Super>F9" "UngrabAccelerator 1"; do
    # shellcheck disable=SC2086
    answer=$(stranger $call)
    echo "stranger $call: $answer"
    [[ "$answer" == *"GDBus.Error:$denied:"* ]] || fail "the bridge did not refuse $call to a stranger: $answer"
done
answers=$(client take-over WatchFocus 'GrabAccelerator=<Alt><Super>F9')
echo "$answers"
expect_lines "take-over ok 3
WatchFocus error $denied
GrabAccelerator=<Alt><Super>F9 error $denied" "$answers"

# The app's own key and focus, as before.
open_with_hot_key() {
    press_super_shift_p
    wait_mapped "$panel" 10000 || fail "Super+Shift+P on the seat did not open the panel"
    wait_geometry_settled "$panel"
}
open_with_hot_key
expect_panel_context shop Shop Garden
screenshot wayland-gnome-bridge-1-hot-key
escape_panel_away
poll_10s terminal_has_keys || fail "the keys did not go back to the terminal: $(focused_pid)"
shell_cd "~/garden"
open_with_hot_key
expect_panel_context garden Garden Shop
screenshot wayland-gnome-bridge-2-after-cd
escape_panel_away

# Whatever the shell sent before this mark has reached the listener.
poll_30s marked done || fail "gdbus monitor did not hear the last mark: $(tail -n 5 "$monitor_log")"
if grep -F "ShellBridge1." "$monitor_log"; then
    fail "a program listening to the shell heard the bridge's signals to the app"
fi
echo "PASS"
