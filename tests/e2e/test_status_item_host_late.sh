#!/usr/bin/env bash
# The race at login: the app starts before any tray host and shows its capsule; xfce4-panel starts
# later, taking the XEmbed tray's selection and registering its status-notifier host in some
# order. The icon goes to xfce4-panel's host, and when that panel quits and trayer starts, the icon
# goes to trayer: the first host never decides where later icons go.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/tray-hosts.sh"

xdotool search --classname '^(trayer|xfce4-panel)$' >/dev/null 2>&1 && fail "a tray host already runs"
start_app "$1"
capsule=$(app_window_sized 38 24) || exit 1
expect_capsule "no host yet"
screenshot host-late-1-capsule

start_xfce
expect_xfce_icon "xfce4-panel after the app"
screenshot host-late-2-xfce

stop_host
expect_capsule "xfce4-panel quit"
start_trayer
expect_trayer_icon "trayer after xfce4-panel"
screenshot host-late-3-trayer
kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
