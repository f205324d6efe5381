#!/usr/bin/env bash
# A pipe, a device, a folder or a socket where the app expects its settings file and each of its
# state files: the app starts at once all the same (a pipe at settings.ini used to hold it up for
# ever), shows that the settings file was refused, keeps running, and leaves every one of them as
# it was, also after the panel was opened and the app quit.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

binary=$1
kinds=(fifo directory socket)
[ "$(id -u)" -eq 0 ] && kinds+=(device)

# make_node PATH KIND
make_node() {
    case $2 in
        fifo) mkfifo "$1" ;;
        directory) mkdir "$1" ;;
        device) mknod "$1" c 1 3 ;;
        socket) python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$1" ;;
    esac || fail "could not make a $2 at $1"
}

# type_of PATH: what stat says the node is.
type_of() { stat -c %F "$1" 2>/dev/null; }

for kind in "${kinds[@]}"; do
    make_home
    data="$app_home/.orris-hollows"
    mkdir -p "$data/workspaces"
    rm -f "$app_settings"
    places=("$app_settings" "$data/agent-workspace-bindings.json" "$data/context-bindings.json"
        "$data/title-hash-salt" "$data/trusted-project-configs.json" "$data/prompt-usage.json"
        "$data/global.yaml" "$data/workspaces/notes.yaml")
    declare -A before=()
    for place in "${places[@]}"; do
        make_node "$place" "$kind"
        before[$place]=$(type_of "$place")
    done

    # Without its settings the app starts as on a first run, welcome guide included.
    start_app "$binary"
    capsule=$(app_window_sized 38 24) || exit 1
    wait_mapped "$capsule" 10000 || fail "$kind: the capsule was not mapped"
    grep -q 'Refuse settings file: not a regular file' "$app_log" || fail "$kind: the settings file was not refused"
    # The panel names the refused settings file.
    run_in_home timeout 15 "$binary" --toggle || fail "$kind: a second launch ended with status $?"
    sleep 1
    screenshot "special-files-$kind"
    kill -0 "$app_pid" 2>/dev/null || fail "$kind: the app ended"
    kill -TERM "$app_pid"
    wait_for_exit 10

    for place in "${places[@]}"; do
        [ "$(type_of "$place")" = "${before[$place]}" ] ||
            fail "$kind: ${place#"$app_home"/} became: $(type_of "$place")"
    done
    leftovers=$(find "$data" "$(dirname "$app_settings")" -name '.orris-hollows-*' -o -name '*.lock' -newer "$app_log" |
        grep -v instance.lock)
    [ -z "$leftovers" ] || fail "$kind: files were left: $leftovers"
    cleanup_app
    app_home=""
    app_pid=""
    unset before
    echo "$kind: refused everywhere, the app ran"
done
echo "PASS"
