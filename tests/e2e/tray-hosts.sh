# Tray hosts that a script starts and ends itself, and checks of what the app shows beside them:
# exactly one of its capsule and an icon. Sourced after lib.sh by the scripts about hosts that
# come and go.

# sni GDBUS_ARGS...: a call on the session bus.
sni() { gdbus call --session "$@" 2>/dev/null; }
watcher_property() {
    sni --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher "$1"
}
host_registered() { watcher_property IsStatusNotifierHostRegistered | grep -q true; }
item_registered() { watcher_property RegisteredStatusNotifierItems | grep -q "'[^']"; }

# start_host COMMAND...: starts a tray host in the background; sets host_pid. stop_host ends it.
start_host() {
    "$@" >/dev/null 2>&1 &
    host_pid=$!
    extra_pids+=("$host_pid")
}
stop_host() {
    kill "$host_pid"
    wait "$host_pid" 2>/dev/null
    local kept=() pid
    for pid in "${extra_pids[@]}"; do
        [ "$pid" != "$host_pid" ] && kept+=("$pid")
    done
    extra_pids=("${kept[@]}")
}
# start_xfce: xfce4-panel with its status tray (the settings with-display put in its runtime
# folder), once its status-notifier host is registered. start_trayer: trayer at the top right.
start_xfce() {
    start_host env XDG_CONFIG_HOME="$XDG_RUNTIME_DIR/config" xfce4-panel --disable-wm-check
    poll_10s host_registered || fail "xfce4-panel registered no status-notifier host"
}
start_trayer() {
    start_host trayer --edge top --align right --widthtype pixel --width 120 --height 24
}

# capsule_shown: prints the capsule's window when it shows (a 38x24 window of the app's own, not
# in trayer's "panel"). embedded_icon: prints the app's icon window embedded in trayer.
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
# xfce_icon: prints "x y", where xfce4-panel draws our item (the pill's colour).
xfce_icon() {
    local panel_window
    panel_window=$(xdotool search --onlyvisible --classname '^xfce4-panel$' | head -n 1)
    [ -n "$panel_window" ] && find_colour_block "$panel_window" ff4d7e 6 40
}

# expect_xfce_icon STEP: the item is registered and drawn in xfce4-panel, and no window of the app
# shows beside it (no capsule, no XEmbed icon); sets at, the icon's "x y".
expect_xfce_icon() {
    poll_10s item_registered || fail "$1: the item was not registered with xfce4-panel's watcher"
    poll_10s no_app_window_shown || fail "$1: a window of the app shows beside the xfce4-panel icon"
    at=""
    for _ in $(seq 1 100); do
        at=$(xfce_icon) && break
        sleep 0.1
    done
    [ -n "$at" ] || fail "$1: xfce4-panel shows no icon"
    no_app_window_shown || fail "$1: a window of the app shows beside the xfce4-panel icon"
}
# expect_trayer_icon STEP: the app's icon is embedded in trayer and the capsule is gone.
expect_trayer_icon() {
    poll_10s embedded_icon >/dev/null || fail "$1: no icon was embedded in trayer"
    poll_10s capsule_gone || fail "$1: the capsule stays beside the icon"
    item_registered && fail "$1: an item is registered with no host to show it"
    return 0
}
# expect_capsule STEP: the capsule, alone, at the top centre.
expect_capsule() {
    poll_10s capsule_shown >/dev/null || fail "$1: the capsule did not come back"
    check_capsule "$(capsule_shown)"
    embedded_icon >/dev/null && fail "$1: an icon shows beside the capsule"
    item_registered && fail "$1: an item is still registered"
    return 0
}
