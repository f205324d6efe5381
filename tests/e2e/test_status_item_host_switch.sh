#!/usr/bin/env bash
# Tray hosts that come and go in any order: xfce4-panel (a host of the D-Bus status-notifier
# protocol, and an XEmbed tray too), then trayer (an XEmbed tray alone), then xfce4-panel again.
# At every step exactly one of icon and capsule shows, and the icon wherever a host runs: in
# xfce4-panel, drawn by the panel from our item; in trayer, our embedded window.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

sni() { gdbus call --session "$@" 2>/dev/null; }
host_registered() {
    sni --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered |
        grep -q true
}
item_registered() {
    sni --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
        grep -q "'[^']"
}

# start_host NAME COMMAND...: starts a tray host; sets host_pid.
start_host() {
    "${@:2}" >/dev/null 2>&1 &
    host_pid=$!
    extra_pids+=("$host_pid")
}
# stop_host: ends the host start_host started last.
stop_host() {
    kill "$host_pid"
    wait "$host_pid" 2>/dev/null
    extra_pids=("${extra_pids[@]/$host_pid/}")
}
start_xfce() {
    # The panel's settings, which with-display put in its runtime folder, hold one status tray.
    start_host xfce env XDG_CONFIG_HOME="$XDG_RUNTIME_DIR/config" xfce4-panel --disable-wm-check
    poll_10s host_registered || fail "xfce4-panel registered no status-notifier host"
}

# The app's windows that show: the capsule (a 38x24 window of its own) or an icon embedded in
# trayer (a window inside trayer's "panel"). The panel stays closed throughout.
capsule_shown() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
        if ! has_ancestor_named "$id" panel && [ "$(window_geometry "$id" | cut -d' ' -f3-)" = "38 24" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
capsule_gone() { ! capsule_shown >/dev/null; }
embedded_icon() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
        has_ancestor_named "$id" panel && echo "$id" && return 0
    done
    return 1
}
no_app_window_shown() { [ -z "$(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null)" ]; }
# The pill's colour in xfce4-panel, where the panel draws our item; prints "x y".
xfce_icon() {
    local panel_window
    panel_window=$(xdotool search --onlyvisible --classname '^xfce4-panel$' | head -n 1)
    [ -n "$panel_window" ] && find_colour_block "$panel_window" ff4d7e 6 40
}

# expect_xfce_icon STEP: the item is in xfce4-panel, and no window of ours shows beside it (no
# capsule, no XEmbed icon).
expect_xfce_icon() {
    poll_10s item_registered || fail "$1: the item was not registered with xfce4-panel's watcher"
    poll_10s no_app_window_shown || fail "$1: a window of the app shows beside the xfce4-panel icon"
    at=""
    for _ in $(seq 1 100); do
        at=$(xfce_icon) && break
        sleep 0.1
    done
    [ -n "$at" ] || fail "$1: xfce4-panel shows no icon"
    capsule_gone || fail "$1: the capsule shows beside the icon"
}
# expect_capsule STEP: the capsule, alone.
expect_capsule() {
    poll_10s capsule_shown >/dev/null || fail "$1: the capsule did not come back"
    check_capsule "$(capsule_shown)"
    embedded_icon >/dev/null && fail "$1: an icon shows beside the capsule"
    item_registered && fail "$1: an item is still registered"
    return 0
}

xdotool search --classname '^(trayer|xfce4-panel)$' >/dev/null 2>&1 && fail "a tray host already runs"
start_xfce
start_app "$1"
panel=$(app_panel_window none) || exit 1
expect_xfce_icon "xfce4-panel"
screenshot host-switch-1-xfce

stop_host
expect_capsule "xfce4-panel quit"
screenshot host-switch-2-capsule

start_host trayer trayer --edge top --align right --widthtype pixel --width 120 --height 24
poll_10s embedded_icon >/dev/null || fail "trayer: no icon was embedded in trayer"
poll_10s capsule_gone || fail "trayer: the capsule stays beside the icon"
item_registered && fail "trayer: an item is registered with no watcher"
screenshot host-switch-3-trayer

stop_host
expect_capsule "trayer quit"
screenshot host-switch-4-capsule-again

start_xfce
expect_xfce_icon "xfce4-panel again"
screenshot host-switch-5-xfce-again

# The icon still answers: a click on it opens the panel.
read -r ix iy <<<"$at"
click_at "$ix" "$iy"
wait_mapped "$panel" 3000 || fail "a click on the icon in xfce4-panel did not open the panel"
screenshot host-switch-6-panel-open
kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
