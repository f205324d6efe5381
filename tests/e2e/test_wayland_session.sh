#!/usr/bin/env bash
# On a Wayland session with Xwayland (under with-wayland, once for each compositor): the app,
# started without QT_QPA_PLATFORM, puts its windows on Xwayland and stays alive; a second launch
# with --toggle opens the panel under the capsule at the top centre; Return copies the first
# prompt, which a native Wayland client (wl-paste) reads byte for byte; an xterm in a bound
# project folder gives the panel that folder's workspace, and a native Wayland window in front
# after it takes that context away again.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] ||
    fail "not a Wayland session with Xwayland and no QT_QPA_PLATFORM (run it under with-wayland)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
shot="wayland-$ORRIS_E2E_COMPOSITOR"

make_home
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
set_setting OrrisHollows.firstRunTipsDismissed.v1 true
mkdir -p "$app_home/.orris-hollows/workspaces" "$app_home/shop"
# Two lines, quotes, shell characters and text beyond the Basic Multilingual Plane, which the
# clipboard hands from X11 to Wayland as UTF-8.
cat >"$app_home/.orris-hollows/global.yaml" <<'YAML'
prompts:
  - id: "across"
    title: "Across the session"
    text: |
      Review «this» diff → 提示词 & "quotes" $HOME `tick` 🙂
      then the second line
YAML
expected=$'Review «this» diff → 提示词 & "quotes" $HOME `tick` 🙂\nthen the second line'
cat >"$app_home/.orris-hollows/workspaces/shop.yaml" <<YAML
workspace:
  name: "Shop"
  match_paths:
    - "$app_home/shop"

prompts:
  - id: "shop"
    title: "Shop prompt"
    text: "Shop text"
YAML
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# On GNOME Shell a native terminal reads the copy back (expect_native_paste); it is also the
# native window that focus_native brings to the front there.
[ "$ORRIS_E2E_COMPOSITOR" = gnome ] && start_shell_terminal "~"
launch_app "$1"
# At the top centre (GNOME Shell keeps it below its top bar); 38x24 where the compositor allows.
read -r cx cy cw ch < <(window_geometry "$capsule")
centre=$((cx + cw / 2 - $(screen_width) / 2))
[ "$centre" -ge -2 ] && [ "$centre" -le 2 ] || fail "capsule at x=$cx (${cw}x$ch), not centred"
[ "$cy" -le 48 ] || fail "capsule at y=$cy, not at the top"
screenshot "$shot-1-capsule"

# toggle: a second launch with --toggle, which hands the request to the running app and ends.
toggle() {
    run_in_home timeout 20 "$1" --toggle >>"$app_log" 2>&1 || fail "orris-hollows --toggle ended with status $?"
}
toggle "$1"
wait_panel_shown 10000 || fail "--toggle did not open the panel"
wait_geometry_settled "$panel"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended when its panel opened"
# check_under_capsule: fails unless the panel is 520 wide, centred under the capsule and starts
# below its pill (drawn in the middle where the compositor made the window larger).
check_under_capsule() {
    local x y width
    read -r x y width _ < <(window_geometry "$panel")
    [ "$width" -eq 520 ] || fail "panel is $width wide"
    [ "$y" -ge $((cy + ch / 2 + 10)) ] && [ "$y" -le $((cy + ch + 16)) ] ||
        fail "panel at y=$y, not under the capsule at y=$cy (${cw}x$ch)"
    centre=$((x + width / 2 - (cx + cw / 2)))
    [ "$centre" -ge -2 ] && [ "$centre" -le 2 ] || fail "panel at x=$x, not centred under the capsule at x=$cx"
}
check_under_capsule
screenshot "$shot-2-panel"

# Return copies the selected first tile; once the panel is closed and the keys are back, a native
# Wayland client reads it byte for byte.
press_return_in_app
wait_clipboard "$expected" ||
    fail "Return did not copy the prompt (X clipboard: $(clipboard | head -c 80); X focus $(xdotool getwindowfocus 2>&1 | head -n 1), panel $panel)"
wait_seat_took_copy "$expected"
if is_mapped "$panel"; then
    toggle "$1"
    wait_unmapped "$panel" 10000 || fail "--toggle did not close the panel"
fi
expect_native_paste "$expected"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended after the copy"

# panel_view: prints "ROLE|NAME" for each showing object of the open panel, read through AT-SPI.
probe_dir="$(cd "$(dirname "$0")/helpers" && pwd)"
panel_view() {
    PROBE_DIR="$probe_dir" /usr/bin/python3 - <<'PY'
import os, sys
sys.path.insert(0, os.environ["PROBE_DIR"])
import atspi_probe as probe
for acc in probe.walk(probe.window("Orris Hollows")):
    print(f"{probe.role_name(acc)}|{acc.get_name()}")
PY
}
# panel_context CONTEXT SHOT: opens the panel and waits until its view holds the Shop prompt
# (CONTEXT=bound) or, read again for two seconds, does not (CONTEXT=elsewhere); saves the
# screenshot SHOT, prints the header's first labels and closes the panel again.
panel_context() {
    if is_mapped "$panel"; then
        toggle "$app"
        wait_unmapped "$panel" 10000 || fail "--toggle did not close the panel"
    fi
    toggle "$app"
    wait_panel_shown 10000 ||
        fail "--toggle did not open the panel: $(xprop -id "$panel" WM_STATE _NET_WM_STATE | tr -s '\n\t' '  ')"
    wait_geometry_settled "$panel"
    local deadline view
    # A bound panel shows its workspace as soon as the detection is in; an unbound one is given 2 s
    # to show one it should not.
    deadline=$(($(now_ms) + $([ "$1" = bound ] && echo 10000 || echo 2000)))
    while :; do
        view=$(panel_view) || fail "could not read the panel through AT-SPI"
        if grep -q '^push button|Shop prompt' <<<"$view"; then
            [ "$1" = bound ] && break
            fail "the panel shows the xterm's workspace with the native terminal in front:
$view"
        fi
        if [ "$(now_ms)" -ge "$deadline" ]; then
            [ "$1" = elsewhere ] && break
            fail "the panel does not show the workspace of the xterm's folder:
$view"
        fi
        sleep 0.3
    done
    screenshot "$2"
    echo "$1: $(echo "$view" | grep '^label|' | head -n 3 | tr '\n' ' ')"
    toggle "$app"
    wait_unmapped "$panel" 10000 || fail "--toggle did not close the panel"
}
app=$1

start_xterm "user@host: ~/shop"
focus_xterm
panel_context bound "$shot-3-xterm-in-front"
focus_native
panel_context elsewhere "$shot-4-native-in-front"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"

kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
