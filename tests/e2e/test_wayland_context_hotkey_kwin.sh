#!/usr/bin/env bash
# On KDE Plasma's KWin (Wayland, headless), with a native Wayland terminal in front whose title
# shows its shell's folder: Super+Shift+P, typed on KWin's seat, opens the panel and never reaches
# the terminal; the panel's context is the terminal and that folder; after a `cd` the next opening
# shows the new folder; Escape gives the keys back to the terminal; and while one of the app's own
# windows is in front, the context stays the terminal.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = kwin ] && [ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] ||
    fail "not a KWin session with Xwayland (run it under with-wayland with ORRIS_E2E_COMPOSITOR=kwin)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
command -v weston-terminal >/dev/null || fail "weston-terminal is not installed (script/deps test installs it)"
shot=wayland-kwin-context-hotkey

make_home
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
set_setting OrrisHollows.firstRunTipsDismissed.v1 true
mkdir -p "$app_home/.orris-hollows/workspaces" "$app_home/shop" "$app_home/cart"
echo 'prompts: []' >"$app_home/.orris-hollows/global.yaml"
for name in shop cart; do
    cat >"$app_home/.orris-hollows/workspaces/$name.yaml" <<YAML
workspace:
  name: "${name^}"
  match_paths:
    - "$app_home/$name"

prompts:
  - id: "$name"
    title: "${name^} prompt"
    text: "${name^} text"
YAML
done
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_app "$1"
app=$1

# The native terminal: its shell shows its folder in the title, moves when a folder is written to
# the pipe (as a `cd` typed there would), and writes every key that reaches it to a file.
moves="$app_home/moves" typed="$app_home/typed" ready="$app_home/terminal.ready"
mkfifo "$moves"
cat >"$app_home/terminal-shell" <<SHELL
#!/bin/bash
exec 3<>"$moves" 4<&0
stty -icanon -echo min 1 time 0
# (From the terminal: a command put in the background of a script reads nothing otherwise.)
cat <&4 >"$typed" &
printf '\\033]2;user@host: ~/shop\\007'
touch "$ready"
while read -r folder <&3; do printf '\\033]2;user@host: %s\\007' "\$folder"; done
SHELL
chmod +x "$app_home/terminal-shell"
: >"$typed"
weston-terminal --shell="$app_home/terminal-shell" >"$app_home/terminal.log" 2>&1 &
terminal_pid=$!
extra_pids+=("$terminal_pid")
poll_10s test -e "$ready" || fail "the native terminal did not start: $(cat "$app_home/terminal.log")"
ORRIS_E2E_NATIVE_PID=$terminal_pid
focus_native

# panel_view: "ROLE|NAME" of each showing object of the open panel, read through AT-SPI.
probe_dir="$(cd "$(dirname "$0")/helpers" && pwd)"
panel_view() {
    PROBE_DIR="$probe_dir" /usr/bin/python3 - <<'PY'
import os, sys
sys.path.insert(0, os.environ["PROBE_DIR"])
import atspi_probe as probe
for acc in probe.walk(probe.window("Orris Hollows")):
    print(f"{acc.get_role_name()}|{acc.get_name()}")
PY
}
# hot_key_opens FOLDER SHOT: Super+Shift+P on the seat opens the panel (and keeps it open: one
# press, one toggle); its view shows FOLDER's prompt and names the terminal and the folder.
hot_key_opens() {
    local started view
    started=$(now_ms)
    kwin_keys 125 42 25
    wait_mapped "$panel" 5000 || fail "Super+Shift+P did not open the panel ($2)"
    echo "panel open $(($(now_ms) - started)) ms after the key ($2)"
    wait_geometry_settled "$panel"
    view=$(panel_view) || fail "could not read the panel through AT-SPI"
    echo "$view" | grep -q "^push button|${1^} prompt" || fail "the panel does not show the $1 workspace ($2):
$view"
    echo "$view" | grep -q '^label|Terminal' || fail "the panel does not name the terminal ($2):
$view"
    echo "$view" | grep -q "^label|.*$1" || fail "the panel does not name the folder $1 ($2):
$view"
    screenshot "$shot-$2"
    echo "$2: $(echo "$view" | grep '^label|' | head -n 4 | tr '\n' ' ')"
    is_mapped "$panel" || fail "the panel closed again after one press ($2)"
    [ ! -s "$typed" ] || fail "the terminal got keys meant for the app ($2): $(od -c "$typed" | head -n 3)"
}
# escape_returns: Escape closes the panel and a key typed next reaches the terminal.
escape_returns() {
    kwin_keys 1
    wait_unmapped "$panel" 5000 || fail "Escape did not close the panel"
    wait_focus_settled
    [ "$(active_x_window)" = 0x0 ] || fail "an X window is in front after Escape: $(active_x_window)"
    kwin_keys 45
    poll_10s grep -q x "$typed" || fail "the terminal did not get the key typed after Escape"
    : >"$typed"
}

hot_key_opens shop 1-shop
escape_returns

# The shell moves; the next opening shows the new folder.
echo "~/cart" >"$moves"
sleep 0.5
hot_key_opens cart 2-cart
escape_returns

# One of the app's own windows in front (the capsule, activated by KWin): the context stays the
# terminal the user was in.
x_window_in_front() { [ "$(active_x_window)" != 0x0 ]; }
kwin_activate "$app_pid"
poll_10s x_window_in_front || fail "none of the app's windows came to the front"
kwin_unload
hot_key_opens cart 3-own-window-in-front
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"

# At quit the app takes back what it gave KWin: its script and its shortcut.
kill -TERM "$app_pid"
wait_for_exit 10
plugin="orris-hollows-focus-$(printf '%s' "$app_home" | sha256sum | cut -c1-12)"
gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.isScriptLoaded \
    "$plugin" | grep -q false || fail "KWin still holds the app's script $plugin after quit"
! compgen -G "$XDG_RUNTIME_DIR/orris-hollows-focus-*" >/dev/null || fail "the script file is left in the runtime folder"
left=$(gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
    --method org.kde.KGlobalAccel.shortcut "['orris-hollows', 'toggle-panel', '', '']")
[ "$left" = "(@ai [],)" ] || fail "kglobalaccel still holds the app's shortcut after quit: $left"
echo "PASS"
