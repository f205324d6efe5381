#!/usr/bin/env bash
# Under i3 with its bar along the bottom (i3 publishes no work area; the bar reserves its strip
# with a strut) the app sits in the bar's tray. The panel opened by the hot key and the one
# opened by a click on the icon stand at the same place, wholly above the bar.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

[ "${ORRIS_E2E_WM:-}" = i3bar ] || fail "not running under i3 with its bar (ORRIS_E2E_WM=i3bar)"
bar=$(xdotool search --class '^i3bar$' 2>/dev/null | head -n 1)
[ -n "$bar" ] || fail "no bar"
read -r _ bar_top _ _ < <(window_geometry "$bar")
start_app "$1"
# The icon, embedded in the bar's tray, lies within the bar (a capsule shown before the tray came
# up gives way to it).
icon_in_bar() {
    local id
    icon=""
    for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
        read -r ix iy iw ih < <(window_geometry "$id")
        [ "$iy" -ge "$bar_top" ] && icon=$id || return 1
    done
    [ -n "$icon" ]
}
poll_10s icon_in_bar || fail "no icon in the bar at y=$bar_top, only windows above it"
panel=$(app_panel_window "$icon") || exit 1

xdotool mousemove 640 300
xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel"
wait_geometry_settled "$panel"
by_key=$(window_geometry "$panel")
screenshot i3bar-1-panel-by-key
xdotool key Escape
wait_unmapped "$panel" 10000 || fail "Escape did not close the panel"

click_at $((ix + iw / 2)) $((iy + ih / 2))
wait_mapped "$panel" 10000 || fail "a click on the icon did not open the panel"
wait_geometry_settled "$panel"
by_click=$(window_geometry "$panel")
screenshot i3bar-2-panel-by-click
[ "$by_key" = "$by_click" ] || fail "the panel stands at $by_key by the key, at $by_click by a click"

read -r px py pw ph <<<"$by_click"
[ "$py" -ge 0 ] || fail "the panel's top at y=$py is off the screen"
[ $((py + ph)) -le "$bar_top" ] || fail "the panel's bottom at y=$((py + ph)) runs under the bar at y=$bar_top"
# Near the bar, as near the icon as the work area allows.
[ $((bar_top - (py + ph))) -le 16 ] || fail "the panel's bottom at y=$((py + ph)) is far above the bar at y=$bar_top"
[ "$px" -ge 0 ] && [ $((px + pw)) -le "$(screen_width)" ] || fail "the panel at x=$px is off the screen"
echo "PASS"
