#!/usr/bin/env bash
# With hover-open on, resting on the capsule opens the panel after the hover delay, and moving
# away closes it after the grace delay, but never within the first 0.6 s after it opened.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
set_setting OrrisHollows.hoverOpenEnabled.v1 true
xdotool mousemove 1200 760
start_app "$1"
capsule=$(app_capsule_window) || exit 1
wait_mapped "$capsule" 10000 || fail "the capsule was not mapped"
panel=$(app_panel_window "$capsule") || exit 1

# hover_open: rests on the capsule until the panel opens; sets opened_at.
hover_open() {
    local entered
    entered=$(now_ms)
    point_at_capsule
    wait_mapped "$panel" 10000 || fail "resting on the capsule did not open the panel"
    opened_at=$(now_ms)
    # The hover delay is 0.42 s; polling can only make the measured time longer.
    [ $((opened_at - entered)) -ge 350 ] || fail "the panel opened $((opened_at - entered)) ms after the pointer came"
}

# Leaving right after the panel opened: it stays until the opening protection has passed.
hover_open
screenshot hover-1-open-by-resting
xdotool mousemove 1200 760
wait_unmapped "$panel" 10000 || fail "moving away did not close the panel"
open_for=$(($(now_ms) - opened_at))
[ "$open_for" -ge 600 ] || fail "the panel closed $open_for ms after it opened"

# Leaving later: it closes after the grace delay (0.24 s, then the closing animation).
hover_open
# Past the opening protection (0.6 s): the time is what this case is about, not a wait.
sleep 0.8
is_mapped "$panel" || fail "the panel closed while the pointer rested on the capsule"
left=$(now_ms)
xdotool mousemove 1200 760
wait_unmapped "$panel" 10000 || fail "moving away did not close the panel"
gone_after=$(($(now_ms) - left))
[ "$gone_after" -ge 240 ] || fail "the panel closed $gone_after ms after the pointer left, within the grace"
screenshot hover-2-closed-after-leaving
echo "PASS"
