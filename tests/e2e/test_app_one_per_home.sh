#!/usr/bin/env bash
# One instance per home, however the starts come: 30 launches at the same moment leave exactly one
# app running, and every other launch hands its request over and ends with status 0. Also when
# half of them start on a second display, and when the runtime folder is open to everyone (0777)
# with a folder of another user at the socket folder's name.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

starts=30
second_display=""

# start_second_display: a second private X server; sets second_display.
start_second_display() {
    local fifo display=""
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    extra_pids+=($!)
    read -r -t 10 display <"$fifo" || true
    rm -f "$fifo"
    [ -n "$display" ] || fail "the second X server did not start"
    second_display=":$display"
}

# burst LABEL [ENV...]: starts $starts launches at once (half on the second display when it is set),
# waits for every launch but the one that stays, and checks that one instance runs.
burst() {
    local label=$1
    shift
    make_home
    local statuses pids=() i display
    statuses=$(mktemp -d)
    for i in $(seq 1 "$starts"); do
        display=$DISPLAY
        [ -n "$second_display" ] && [ $((i % 2)) -eq 0 ] && display=$second_display
        (
            env "$@" DISPLAY="$display" HOME="$app_home" XDG_CONFIG_HOME="$app_home/.config" \
                XDG_DATA_HOME="$app_home/.local/share" "$binary" >>"$app_log" 2>&1
            echo $? >"$statuses/$i"
        ) &
        pids+=($!)
    done
    # Every launch but one ends; the one left is the app.
    await_burst "$label" "$binary" "$starts" "$statuses"
    # The one left still answers a later launch.
    env "$@" HOME="$app_home" XDG_CONFIG_HOME="$app_home/.config" timeout 15 "$binary" --toggle ||
        fail "$label: a later launch ended with status $?"
    end_launched_app "$label"
    for i in "${pids[@]}"; do wait "$i" 2>/dev/null; done
    rm -rf "$statuses"
    cleanup_app
    app_home=""
    echo "$label: one instance of $starts starts"
}

binary=$1
burst "one display"
start_second_display
burst "two displays"
second_display=""

# A runtime folder open to everyone, where another user made our socket folder first.
hostile=$(mktemp -d)
chmod 777 "$hostile"
if [ "$(id -u)" -eq 0 ]; then
    mkdir -m 777 "$hostile/orris-hollows"
    chown 65534:65534 "$hostile/orris-hollows"
fi
burst "open runtime folder" XDG_RUNTIME_DIR="$hostile"
rm -rf "$hostile"
echo "PASS"
