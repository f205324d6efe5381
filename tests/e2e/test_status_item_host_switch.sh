#!/usr/bin/env bash
# Tray hosts that come and go: the app starts under xfce4-panel (a host of the D-Bus
# status-notifier protocol, and an XEmbed tray too), which then quits; trayer (an XEmbed tray
# alone) starts and quits; xfce4-panel starts again. At every step exactly one of icon and capsule
# shows, and the icon wherever a host runs: in xfce4-panel, drawn by the panel from our item; in
# trayer, our embedded window. The icon in xfce4-panel still opens the panel at the end.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/tray-hosts.sh"

xdotool search --classname '^(trayer|xfce4-panel)$' >/dev/null 2>&1 && fail "a tray host already runs"
start_xfce
start_app "$1"
panel=$(app_panel_window none) || exit 1
expect_xfce_icon "xfce4-panel"
screenshot host-switch-1-xfce

stop_host
expect_capsule "xfce4-panel quit"
screenshot host-switch-2-capsule

start_trayer
expect_trayer_icon "trayer"
screenshot host-switch-3-trayer

stop_host
expect_capsule "trayer quit"
screenshot host-switch-4-capsule-again

start_xfce
expect_xfce_icon "xfce4-panel again"
screenshot host-switch-5-xfce-again

read -r ix iy <<<"$at"
click_at "$ix" "$iy"
wait_mapped "$panel" 10000 || fail "a click on the icon in xfce4-panel did not open the panel"
screenshot host-switch-6-panel-open
kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
