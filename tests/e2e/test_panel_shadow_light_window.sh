#!/usr/bin/env bash
# The island's shadow over a white window, with a compositor: it shades the white just below the
# island and fades out before the edge of the panel's window, so that no hard-edged rectangle
# shows around the panel. Read down a column through the panel's middle and across a row through
# its side, from the island's edge out past the window's.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
mkdir -p "$app_home/.orris-hollows"
printf 'prompts:\n  - id: "p1"\n    title: "Review"\n    text: "Review the diff."\n' >"$app_home/.orris-hollows/global.yaml"
launch_app "$1"

# A white page under the whole screen, in front (the panel stays above it).
xterm -bg white -fg white -geometry 400x120+0+0 -T white-page -e sleep 120 &
extra_pids+=($!)
page=$(wait_for_window --name '^white-page$') || exit 1
page_in_front() {
    xdotool windowactivate "$page" 2>/dev/null
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$page" ]
}
poll_10s page_in_front || fail "the white page did not come to the front"
xdotool mousemove 40 780
open_panel "$panel"

read -r x y width height < <(window_geometry "$panel")
# The shadow is drawn: the parts of the screen read below have settled.
wait_screen_settled $((x + width / 2 - 4)) $((y + height - 8)) 8 14
wait_screen_settled $((x - 6)) $((y + height / 2 - 2)) 22 4
screenshot panel-shadow-over-white
# grey_run X Y WIDTH HEIGHT: the red channel of each pixel of that screen rectangle, in order.
grey_run() {
    import -window root png:- 2>/dev/null | convert - -crop "${3}x${4}+${1}+${2}" -depth 8 txt:- |
        awk '/^[0-9]+,[0-9]+:/ {c = $2; gsub(/[()]/, "", c); split(c, v, ","); print int(v[1])}'
}
# Down the middle: from 2 pixels below the island (10 above the window's bottom) to 6 below the window.
mapfile -t down < <(grey_run $((x + width / 2)) $((y + height - 8)) 1 14)
# Across the left side, half way down: from 6 outside the window to 2 inside the island's edge (18 in).
mapfile -t across < <(grey_run $((x - 6)) $((y + height / 2)) 22 1)
[ "${#down[@]}" -eq 14 ] && [ "${#across[@]}" -eq 22 ] || fail "could not read the screen"

[ "${down[0]}" -lt 235 ] || fail "no shadow below the island: ${down[*]}"
# The window's last row (index 7) and the rows outside it (8 on) are the page's white.
for i in 7 8 9 10 11 12 13; do
    [ "${down[$i]}" -ge 250 ] || fail "the shadow is cut at the window's bottom edge: ${down[*]}"
done
for i in 0 1 2 3 4 5 6; do
    [ "${across[$i]}" -ge 250 ] || fail "the shadow is cut at the window's left edge: ${across[*]}"
done
# It lightens steadily towards the window's edge, with no step.
for i in $(seq 1 7); do
    [ "${down[$i]}" -ge "${down[$((i - 1))]}" ] || fail "the shadow darkens towards the edge: ${down[*]}"
done
echo "PASS"
