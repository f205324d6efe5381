#!/usr/bin/env bash
# A tray icon never reports the pointer leaving it: a panel opened by a click on the icon still
# closes 0.24 s after the pointer has left both the icon and the panel, whether it went straight
# away or through the panel, and stays while the pointer rests on the icon.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

start_app "$1"
icon=""
for _ in $(seq 1 200); do
    for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
        has_ancestor_named "$id" panel && icon=$id
    done
    [ -n "$icon" ] && break
    sleep 0.05
done
[ -n "$icon" ] || fail "the icon is not embedded in the tray"
panel=$(app_panel_window "$icon") || exit 1
read -r _ _ iw ih < <(window_geometry "$icon")

# leave_and_time: moves the pointer far from the island; fails unless the panel goes after the
# grace delay, not before it and not much later.
leave_and_time() {
    local left gone_after
    left=$(now_ms)
    xdotool mousemove 200 700
    wait_unmapped "$panel" 10000 || fail "the panel stayed after the pointer left it ($1)"
    gone_after=$(($(now_ms) - left))
    [ "$gone_after" -ge 240 ] || fail "the panel closed $gone_after ms after the pointer left, within the grace ($1)"
}

# Straight away from the icon, after resting on it past the opening protection.
xdotool mousemove --window "$icon" $((iw / 2)) $((ih / 2))
sleep 0.3
xdotool click 1
wait_mapped "$panel" 10000 || fail "a click on the icon did not open the panel"
# Resting past the opening protection: the time is what this case is about, not a wait.
sleep 1.2
is_mapped "$panel" || fail "the panel closed while the pointer rested on the icon"
screenshot leave-1-open-from-tray
leave_and_time "straight from the icon"

# Through the panel: in, then out.
xdotool mousemove --window "$icon" $((iw / 2)) $((ih / 2))
sleep 0.3
xdotool click 1
wait_mapped "$panel" 10000 || fail "a second click on the icon did not open the panel"
wait_geometry_settled "$panel"
read -r px py pw ph < <(window_geometry "$panel")
xdotool mousemove $((px + pw / 2)) $((py + ph / 2))
# Resting on the panel: the time is what this case is about, not a wait.
sleep 1
is_mapped "$panel" || fail "the panel closed with the pointer on it"
leave_and_time "through the panel"
screenshot leave-2-closed
echo "PASS"
