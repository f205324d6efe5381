#!/usr/bin/env bash
# On sway with swaybar along the top (under with-wayland with ORRIS_E2E_SWAYBAR=1): the panel opens
# where it belongs from its first frame. Watched in sway's tree every 5 ms from before each opening
# until Xwayland shows it where sway last had it: opened by --toggle it stands at the top centre below the bar; activated
# as swaybar does on a click on the tray icon, under the icon; opened by --toggle once more, under
# the icon again, whose place the click told. No frame of it is ever over the bar or at the centre,
# where sway puts a window it is not told about, and its first frame is where it stays.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = sway ] && [ -n "${DISPLAY:-}" ] && [ -n "${SWAYSOCK:-}" ] ||
    fail "not sway with Xwayland (run it under with-wayland with ORRIS_E2E_COMPOSITOR=sway ORRIS_E2E_SWAYBAR=1)"
frames_helper="$(cd "$(dirname "$0")/helpers" && pwd)/sway_panel_frames.py"

start_app "$1"
find_status_item
bar_bottom=$(swaymsg -t get_workspaces | python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["rect"]["y"])')
[ "$bar_bottom" -gt 0 ] || fail "swaybar takes no room at the top"

toggle() {
    run_in_home timeout 20 "$1" --toggle >>"$app_log" 2>&1 || fail "--toggle ended with status $?"
}
# As swaybar calls it on a click on the icon at the right end of the bar, with the click's position.
click_x=$(($(screen_width) - bar_bottom / 2 - 2))
click_y=$((bar_bottom / 2))
activate() {
    gdbus call --session --dest "$service" --object-path "$path" --method org.kde.StatusNotifierItem.Activate \
        "$click_x" "$click_y" >/dev/null || fail "the item did not answer Activate($click_x, $click_y)"
}

# stands_where_sway_has_it FRAMES: whether the shown panel's X11 geometry is the last frame sway had.
stands_where_sway_has_it() {
    local last
    last=$(grep '^frame ' "$1" | tail -n 1 | cut -d' ' -f2-)
    [ -n "$last" ] && [ "$(window_geometry "$panel" 2>/dev/null)" = "$last" ]
}

# watch_opening HOW COMMAND...: watches sway's tree while the command opens the panel; checks every
# frame and sets x, y, width and height to where the panel stands in the end.
watch_opening() {
    local how=$1 frames line first="" fx fy fw fh ax ay aw ah centre_x centre_y
    shift
    frames=$(mktemp)
    python3 "$frames_helper" "$frames" &
    local watcher=$!
    poll_10s grep -q '^ready$' "$frames" || fail "the watch on sway's tree did not start"
    "$@"
    wait_panel_shown 10000 || fail "$how: the panel is not shown on Xwayland"
    # Once Xwayland has the panel where sway last had it, the watch ends with one more look.
    poll_10s stands_where_sway_has_it "$frames" ||
        fail "$how: the panel stands at $(window_geometry "$panel") on Xwayland; sway had it at: $(grep '^frame' "$frames" | tr '\n' ';')"
    kill -USR1 "$watcher"
    wait "$watcher" || fail "$how: the panel never showed in sway's tree"
    grep -q '^stopped$' "$frames" || fail "$how: the watch on sway's tree did not end as asked"
    read -r _ ax ay aw ah < <(grep '^area ' "$frames")
    [ "$ay" -ge "$bar_bottom" ] || fail "$how: the workspace begins at y=$ay, over the bar ($bar_bottom)"
    while read -r _ fx fy fw fh; do
        [ -n "$first" ] || first="$fx $fy"
        # Where sway puts a floating window it is not told about.
        centre_x=$((ax + (aw - fw) / 2))
        centre_y=$((ay + (ah - fh) / 2))
        [ "$fy" -ge "$bar_bottom" ] || fail "$how: a frame of the panel at $fx,$fy (${fw}x$fh) is over the bar"
        [ $((fx - centre_x)) -ge -1 ] && [ $((fx - centre_x)) -le 1 ] && [ $((fy - centre_y)) -ge -1 ] &&
            [ $((fy - centre_y)) -le 1 ] && fail "$how: a frame of the panel at $fx,$fy (${fw}x$fh) is at the centre"
        x=$fx y=$fy width=$fw height=$fh
    done < <(grep '^frame ' "$frames")
    [ "$first" = "$x $y" ] || fail "$how: the panel showed first at $first and moved to $x,$y"
    echo "$how: $(grep -c '^frame ' "$frames") frame(s), at $x,$y (${width}x$height); the bar ends at $bar_bottom"
    rm -f "$frames"
    [ "$width" -eq 520 ] || fail "$how: the panel is $width wide"
}

# check_top_centre HOW: the panel stands centred below the bar, 8 under the workspace's top.
check_top_centre() {
    [ "$y" -eq $((bar_bottom + 8)) ] || fail "$1: the panel's top is at y=$y, not 8 below the bar ($bar_bottom)"
    local centre=$((x + width / 2 - $(screen_width) / 2))
    [ "$centre" -ge -1 ] && [ "$centre" -le 1 ] || fail "$1: the panel at x=$x is not centred"
}

close_panel() {
    "$@"
    wait_unmapped "$panel" 10000 || fail "the panel did not close"
}

watch_opening "--toggle" toggle "$1"
check_top_centre "--toggle"
screenshot wayland-sway-placement-1-toggle
close_panel toggle "$1"

# check_under_icon HOW: the panel stands under the point of the click, as under a 38x24 item there
# (the bar reports no icon frame), and on the screen.
check_under_icon() {
    [ "$y" -ge "$click_y" ] && [ "$y" -le $((click_y + 24 + 16)) ] ||
        fail "$1: the panel at y=$y is not under the point $click_x,$click_y"
    [ "$click_x" -ge "$x" ] && [ "$click_x" -le $((x + width)) ] || fail "$1: the panel at x=$x does not reach x=$click_x"
    [ $((x + width)) -le "$(screen_width)" ] || fail "$1: the panel at x=$x runs off the screen"
}

# Shown again at another place: sway places each showing, not only the first.
watch_opening "a click on the icon" activate
check_under_icon "a click on the icon"
screenshot wayland-sway-placement-2-click
close_panel activate

watch_opening "--toggle after the click" toggle "$1"
check_under_icon "--toggle after the click"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
