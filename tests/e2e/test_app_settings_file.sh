#!/usr/bin/env bash
# The settings file turns into something the app must not use while the app runs (a pipe, a file
# far over the size limit, a link to a device, a link to the user's shell profile, the last with
# the usage file made a link to another program's file too), and a copy then writes a setting and
# counts the copy: the app keeps
# answering (the copy, a second launch, SIGTERM), shows the refused file in the panel, and leaves
# whatever stands there exactly as it was. A 2 GiB settings file at start is refused
# the same way, without being read: the app starts and answers, and the file is not touched.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

binary=$1
kinds=(fifo oversized foreign_link)
[ "$(id -u)" -eq 0 ] && kinds+=(device_link)

# A hung app ignores SIGTERM: a failed case must still end, so it is killed outright (once what
# explains the failure is kept).
kill_hung_app() {
    [ -n "${app_pid:-}" ] && kill -KILL "$app_pid" 2>/dev/null
}
at_exit kill_hung_app

# describe PATH: the node at the path (kind, inode, size, modification time) and, for a link,
# the same of what it points to.
describe() {
    stat -c '%F %i %s %y' "$1" 2>&1
    [ -L "$1" ] && readlink "$1" && stat -L -c '%F %i %s %y' "$1" 2>&1
}

# replace_settings KIND: puts a node of that kind at the settings file's place in one step, as a
# program replacing the file would.
replace_settings() {
    local new="$app_settings.new"
    case $1 in
        fifo) mkfifo "$new" ;;
        oversized) truncate -s 2G "$new" ;;
        device_link) mknod "$app_home/null-device" c 1 3 && ln -s "$app_home/null-device" "$new" ;;
        foreign_link)
            printf '# ~/.bashrc\nexport PATH="$HOME/bin:$PATH"\nHISTSIZE=1000\n' >"$app_home/.bashrc" &&
                cp "$app_home/.bashrc" "$app_home/.bashrc.expected" &&
                ln -s "$app_home/.bashrc" "$new" ;;
    esac || fail "could not make a $1"
    mv -fT "$new" "$app_settings" || fail "could not put the $1 in place"
}

# panel_height: the panel window's height.
panel_height() {
    local height
    read -r _ _ _ height < <(window_geometry "$panel")
    echo "$height"
}

# check_left_alone WHAT: the node at the settings file's place is the one described before, and
# no file of the app's writes is left in its folder.
check_left_alone() {
    local leftovers
    [ "$(describe "$app_settings")" = "$before" ] ||
        fail "$1: the settings file changed: $before -> $(describe "$app_settings")"
    leftovers=$(find "$(dirname "$app_settings")" -name '.orris-hollows-*' -o -name 'settings.ini?*')
    [ -z "$leftovers" ] || fail "$1: files were left: $leftovers"
}

for kind in "${kinds[@]}"; do
    make_home
    mkdir -p "$app_home/.orris-hollows"
    printf 'prompts:\n  - id: "plain"\n    title: "Plain"\n    text: "Plain text"\n' \
        >"$app_home/.orris-hollows/global.yaml"
    launch_app "$binary"
    if [ -z "${plain_height:-}" ]; then
        open_panel "$panel"
        plain_height=$(panel_height)
        xdotool key Escape
        wait_unmapped "$panel" 10000 || fail "Escape did not close the panel"
    fi

    replace_settings "$kind"
    before=$(describe "$app_settings")
    usage="$app_home/.orris-hollows/prompt-usage.json"
    if [ "$kind" = foreign_link ]; then
        printf '[\n  {\n    "name" : "editor"\n  }\n]\n' >"$app_home/other.json"
        cp "$app_home/other.json" "$app_home/other.json.expected"
        ln -sfT "$app_home/other.json" "$usage" || fail "could not link the usage file"
        usage_before=$(describe "$usage")
    fi
    # The copy marks the first-run copy step, a setting the app writes at once.
    open_panel "$panel"
    xdotool key Return
    wait_clipboard "Plain text" || fail "$kind: the copy did not reach the clipboard: $(clipboard)"
    wait_file_matches 'Refuse settings file' "$app_log" || fail "$kind: the settings file was not refused"
    xdotool key Escape
    wait_unmapped "$panel" 10000 || fail "$kind: the app no longer answers Escape"

    run_in_home timeout 20 "$binary" --toggle || fail "$kind: a second launch ended with status $?"
    wait_mapped "$panel" 10000 || fail "$kind: a second launch did not show the panel"
    # The refused file's banner makes the panel taller than the prompt alone.
    poll_10s eval '[ "$(panel_height)" -gt "$plain_height" ]' ||
        fail "$kind: no banner for the settings file (panel $(panel_height) high, $plain_height before)"
    screenshot "settings-file-$kind-refused"
    kill -TERM "$app_pid"
    wait_for_exit 10
    check_left_alone "$kind"
    if [ "$kind" = foreign_link ]; then
        cmp -s "$app_home/.bashrc" "$app_home/.bashrc.expected" || fail "$kind: the shell profile was written"
        cmp -s "$app_home/other.json" "$app_home/other.json.expected" || fail "$kind: the other program's file was written"
        [ "$(describe "$usage")" = "$usage_before" ] ||
            fail "$kind: the usage link changed: $usage_before -> $(describe "$usage")"
        grep -q 'Refuse prompt usage file: a link to a file that holds no usage records' "$app_log" ||
            fail "$kind: the usage file was not refused"
    fi
    cleanup_app
    app_home=""
    app_pid=""
    echo "$kind: refused while running, the app answered"
done

# A 2 GiB file at start (its first line a setting, the rest a hole): refused unread. Without its
# settings the app starts as on a first run, welcome guide included.
make_home
truncate -s 2G "$app_settings"
before=$(describe "$app_settings")
start_app "$binary"
capsule=$(app_window_sized 38 24) || exit 1
wait_mapped "$capsule" 10000 || fail "start: the capsule was not mapped"
grep -q 'Refuse settings file: larger than' "$app_log" || fail "start: the large settings file was not refused"
run_in_home timeout 20 "$binary" --toggle || fail "start: a second launch ended with status $?"
sleep 1
screenshot settings-file-oversized-at-start
kill -TERM "$app_pid"
wait_for_exit 10
check_left_alone start
echo "start: a 2 GiB settings file was refused unread"
echo "PASS"
