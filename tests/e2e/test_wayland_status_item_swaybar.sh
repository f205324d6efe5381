#!/usr/bin/env bash
# On sway with swaybar's tray, a host of the D-Bus StatusNotifierItem protocol (under with-wayland
# with ORRIS_E2E_SWAYBAR=1): the app, started without QT_QPA_PLATFORM, shows its status item in
# that tray rather than the capsule; activated as swaybar does on a click, with the click's
# position, the item opens the panel under that point; a second activation closes it. When swaybar
# ends the capsule comes back, and goes again once a new swaybar shows the item.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = sway ] && [ -n "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] ||
    fail "not sway with Xwayland and no QT_QPA_PLATFORM (run it under with-wayland with ORRIS_E2E_SWAYBAR=1)"

start_app "$1"
find_status_item
# The panel is made hidden at launch; with a tray, the capsule never maps.
sleep 1
for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
    fail "a window of the app is mapped with a tray in place: $(window_geometry "$id")"
done
screenshot wayland-sway-swaybar-1-item

# The bar's height is where sway's workspace area begins; its tray sits at the right end.
bar_height=$(swaymsg -t get_workspaces | python3 -c 'import json, sys; print(json.load(sys.stdin)[0]["rect"]["y"])')
[ "$bar_height" -gt 0 ] || fail "swaybar takes no room at the top"
click_x=$(($(screen_width) - bar_height / 2 - 2))
click_y=$((bar_height / 2))
activate() {
    gdbus call --session --dest "$service" --object-path "$path" --method org.kde.StatusNotifierItem.Activate \
        "$click_x" "$click_y" >/dev/null || fail "the item did not answer Activate($click_x, $click_y)"
}
activate
panel=""
deadline=$(($(now_ms) + 10000))
while [ -z "$panel" ]; do
    panel=$(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null | head -n 1)
    [ "$(now_ms)" -lt "$deadline" ] || fail "Activate($click_x, $click_y) opened no panel"
    sleep 0.05
done
wait_geometry_settled "$panel"
kill -0 "$app_pid" 2>/dev/null || fail "the app ended when its panel opened"
read -r px py pw _ < <(window_geometry "$panel")
screenshot wayland-sway-swaybar-2-panel
[ "$pw" -eq 520 ] || fail "panel is $pw wide"
# Under the point, as under a 38x24 item there (the bar, $bar_height high, reports no icon frame).
[ "$py" -ge "$click_y" ] && [ "$py" -le $((click_y + 24 + 16)) ] ||
    fail "panel at y=$py, not under the point $click_x,$click_y where the item was clicked"
[ "$click_x" -ge "$px" ] && [ "$click_x" -le $((px + pw)) ] || fail "panel at x=$px does not reach x=$click_x"
[ $((px + pw)) -le "$(screen_width)" ] || fail "panel at x=$px runs off the screen"

activate
wait_unmapped "$panel" 10000 || fail "a second activation did not close the panel"

# swaybar ends (its watcher goes with it): the capsule takes over; a new swaybar (sway's reload
# starts one) takes the item again, and the capsule goes.
shown_windows() { xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null; }
pkill -x swaybar || fail "no swaybar to end"
poll_10s shown_windows >/dev/null || fail "no capsule after swaybar ended"
capsule=$(shown_windows | head -n 1)
read -r cx cy cw ch < <(window_geometry "$capsule")
[ "$cy" -le 48 ] && [ $((cx + cw / 2 - $(screen_width) / 2)) -ge -2 ] && [ $((cx + cw / 2 - $(screen_width) / 2)) -le 2 ] ||
    fail "the capsule stands at $cx,$cy (${cw}x$ch), not at the top centre"
screenshot wayland-sway-swaybar-3-capsule
swaymsg reload >/dev/null || fail "sway did not reload"
poll_10s has_item || fail "the item did not register with the new swaybar"
no_window_shown() { [ -z "$(shown_windows)" ]; }
poll_10s no_window_shown || fail "the capsule stayed beside the new swaybar's icon"
screenshot wayland-sway-swaybar-4-item-again
kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
