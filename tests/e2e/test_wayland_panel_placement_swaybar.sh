#!/usr/bin/env bash
# On sway with swaybar's tray along the top or the bottom (under with-wayland with ORRIS_E2E_SWAYBAR=1
# or bottom): the panel opens where it belongs, in its final place and size from its first frame.
# Watched in sway's tree every 5 ms from before each opening until it has stood still for half a
# second, as Xwayland has it too. The first opening after the start, activated as swaybar does on a
# click on the tray icon, hangs under the icon (over it, opening upward, with the bar at the
# bottom); Escape closes it. The click's point places that panel alone: Super+Shift+P and --toggle
# then open it at the top centre below the bar (the bar does not say where its icon is); a second
# click opens it at the icon again. No frame of it is ever over the bar or at the centre, where
# sway puts a window it is not told about.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = sway ] && [ -n "${DISPLAY:-}" ] && [ -n "${SWAYSOCK:-}" ] ||
    fail "not sway with Xwayland (run it under with-wayland with ORRIS_E2E_COMPOSITOR=sway ORRIS_E2E_SWAYBAR=1)"
frames_helper="$(cd "$(dirname "$0")/helpers" && pwd)/sway_panel_frames.py"

start_app "$1"
find_status_item
# The workspace's area is what the bar leaves of the 1280x800 screen: its top is the bar's bottom
# with the bar along the top, its bottom the bar's top with the bar along the bottom.
read -r area_x area_y area_width area_height < <(swaymsg -t get_workspaces |
    python3 -c 'import json, sys; r = json.load(sys.stdin)[0]["rect"]; print(r["x"], r["y"], r["width"], r["height"])')
screen_height=$(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[2]}')
area_bottom=$((area_y + area_height))
if [ "$area_y" -gt 0 ]; then
    edge=top
    bar_top=0
    bar_height=$area_y
elif [ "$area_bottom" -lt "$screen_height" ]; then
    edge=bottom
    bar_top=$area_bottom
    bar_height=$((screen_height - area_bottom))
else
    fail "swaybar takes no room at the top or the bottom (workspace at $area_x,$area_y ${area_width}x$area_height)"
fi
shot=wayland-sway-placement-$edge

toggle() {
    run_in_home timeout 20 "$1" --toggle >>"$app_log" 2>&1 || fail "--toggle ended with status $?"
}
# As swaybar calls it on a click on the icon at the right end of the bar, with the click's position.
click_x=$(($(screen_width) - bar_height / 2 - 2))
click_y=$((bar_top + bar_height / 2))
activate() {
    gdbus call --session --dest "$service" --object-path "$path" --method org.kde.StatusNotifierItem.Activate \
        "$click_x" "$click_y" >/dev/null || fail "the item did not answer Activate($click_x, $click_y)"
}

# panel_state FRAMES: the last frame sway had for the shown panel and its X11 geometry.
panel_state() {
    echo "$(grep '^frame ' "$1" | tail -n 1 | cut -d' ' -f2-) | $(window_geometry "$panel" 2>/dev/null)"
}
stands_where_sway_has_it() {
    local state
    state=$(panel_state "$1")
    [ "${state% | *}" = "${state#* | }" ]
}

# watch_opening HOW COMMAND...: watches sway's tree while the command opens the panel; checks every
# frame and sets x, y, width and height to where the panel stands in the end.
watch_opening() {
    local how=$1 frames first="" fx fy fw fh ax ay aw ah centre_x centre_y
    shift
    frames=$(mktemp)
    python3 "$frames_helper" "$frames" &
    local watcher=$!
    poll_10s grep -q '^ready$' "$frames" || fail "the watch on sway's tree did not start"
    "$@"
    wait_panel_shown 10000 || fail "$how: the panel is not shown on Xwayland"
    # The panel builds its content after its first frame; whatever it then changes has come once
    # sway and Xwayland have had it in one place and size for half a second.
    settle "$how: the panel kept moving: $(grep '^frame' "$frames" | tr '\n' ';')" panel_state "$frames"
    stands_where_sway_has_it "$frames" ||
        fail "$how: the panel stands at $(window_geometry "$panel") on Xwayland; sway had it at: $(grep '^frame' "$frames" | tr '\n' ';')"
    kill -USR1 "$watcher"
    wait "$watcher" || fail "$how: the panel never showed in sway's tree"
    grep -q '^stopped$' "$frames" || fail "$how: the watch on sway's tree did not end as asked"
    read -r _ ax ay aw ah < <(grep '^area ' "$frames")
    [ "$ay $ah" = "$area_y $area_height" ] || fail "$how: the workspace is at y=$ay, ${ah} high, not as the bar left it"
    while read -r _ fx fy fw fh; do
        [ -n "$first" ] || first="$fx $fy $fw $fh"
        # Where sway puts a floating window it is not told about.
        centre_x=$((ax + (aw - fw) / 2))
        centre_y=$((ay + (ah - fh) / 2))
        [ "$fy" -ge "$area_y" ] && [ $((fy + fh)) -le "$area_bottom" ] ||
            fail "$how: a frame of the panel at $fx,$fy (${fw}x$fh) is over the bar"
        [ $((fx - centre_x)) -ge -1 ] && [ $((fx - centre_x)) -le 1 ] && [ $((fy - centre_y)) -ge -1 ] &&
            [ $((fy - centre_y)) -le 1 ] && fail "$how: a frame of the panel at $fx,$fy (${fw}x$fh) is at the centre"
        x=$fx y=$fy width=$fw height=$fh
    done < <(grep '^frame ' "$frames")
    [ "$first" = "$x $y $width $height" ] ||
        fail "$how: the panel showed first at $first and then stood at $x $y $width $height: $(grep '^frame' "$frames" | tr '\n' ';')"
    echo "$how: $(grep -c '^frame ' "$frames") frame(s), at $x,$y (${width}x$height); the bar is along the $edge"
    rm -f "$frames"
    [ "$width" -eq 520 ] || fail "$how: the panel is $width wide"
}

# check_top_centre HOW: the panel stands centred below the bar (or the screen's top), 8 under the
# workspace's top.
check_top_centre() {
    [ "$y" -eq $((area_y + 8)) ] || fail "$1: the panel's top is at y=$y, not 8 below the workspace's top ($area_y)"
    local centre=$((x + width / 2 - $(screen_width) / 2))
    [ "$centre" -ge -1 ] && [ "$centre" -le 1 ] || fail "$1: the panel at x=$x is not centred"
}

# check_at_icon HOW: the panel hangs under the point of the click, as under a 38x24 item there (the
# bar reports no icon frame), or stands over it with the bar at the bottom; and on the screen.
check_at_icon() {
    if [ "$edge" = top ]; then
        [ "$y" -ge "$click_y" ] && [ "$y" -le $((click_y + 24 + 16)) ] ||
            fail "$1: the panel at y=$y is not under the point $click_x,$click_y"
    else
        [ $((y + height)) -le "$click_y" ] && [ $((y + height)) -ge $((click_y - 24 - 16)) ] ||
            fail "$1: the panel at y=$y (${height} high) does not stand over the point $click_x,$click_y"
    fi
    [ "$click_x" -ge "$x" ] && [ "$click_x" -le $((x + width)) ] || fail "$1: the panel at x=$x does not reach x=$click_x"
    [ $((x + width)) -le "$(screen_width)" ] || fail "$1: the panel at x=$x runs off the screen"
}

close_panel() {
    "$@"
    wait_unmapped "$panel" 10000 || fail "the panel did not close"
}
# close_by_escape: Escape in the panel, which has the keys, closes it (pressed again if a key was
# lost to a keymap that Qt read late).
close_by_escape() {
    [ "$(focused_pid)" = "$app_pid" ] || fail "the panel does not have the keys (process $(focused_pid))"
    local attempt
    for attempt in 1 2 3; do
        press_escape_in_app
        wait_unmapped "$panel" 2000 && return 0
    done
    fail "Escape did not close the panel (X focus $(xdotool getwindowfocus 2>&1 | head -n 1), panel $panel)"
}

# The first opening builds the panel's content.
watch_opening "a click on the icon" activate
check_at_icon "a click on the icon"
screenshot "$shot-1-click"
close_by_escape

watch_opening "Super+Shift+P after the click" press_super_shift_p
check_top_centre "Super+Shift+P after the click"
screenshot "$shot-2-key"
close_panel press_super_shift_p

watch_opening "--toggle after the click" toggle "$1"
check_top_centre "--toggle after the click"
screenshot "$shot-3-toggle"
close_panel toggle "$1"

# Shown again at the icon: sway places each showing, not only the first.
watch_opening "a second click" activate
check_at_icon "a second click"
close_panel activate
kill -0 "$app_pid" 2>/dev/null || fail "the app ended"
kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
