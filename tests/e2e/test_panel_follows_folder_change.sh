#!/usr/bin/env bash
# Folder matching on, a terminal whose shell moves from one project folder to another (its title
# changes, no other window becomes active): the hot key pressed 0.3 s after the move opens the
# panel on the new folder's workspace from its first frame, and Ctrl+1 copies that workspace's
# prompt, not the one of the folder just left.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
mkdir -p "$app_home/code/tools" "$app_home/code/api" "$app_home/.orris-hollows/workspaces"
tools_text="Write a shell script that cleans the build folder."
api_text="List every endpoint of the API with its errors."
cat >"$app_home/.orris-hollows/workspaces/tools.yaml" <<YAML
workspace:
  name: "Tools"
  match_paths:
    - "$app_home/code/tools"

prompts:
  - id: "clean"
    title: "Clean the build"
    text: "$tools_text"
YAML
# Many more prompts than the tools workspace: the panel over this folder is much taller.
{
    printf 'workspace:\n  name: "API"\n  match_paths:\n    - "%s"\n\nprompts:\n' "$app_home/code/api"
    printf '  - id: "endpoints"\n    title: "Endpoints"\n    group: "Docs"\n    text: "%s"\n' "$api_text"
    for i in 2 3 4 5 6 7 8 9; do
        printf '  - id: "api%s"\n    title: "API task %s"\n    group: "Group %s"\n    text: "API %s"\n' \
            "$i" "$i" $((i % 3)) "$i"
    done
} >"$app_home/.orris-hollows/workspaces/api.yaml"

launch_app "$1"

# The shell of the terminal: each folder written to the pipe becomes its title, as a prompt that
# shows the folder sets it after a cd. The pipe is held open for writing as well, so that the end
# of one write is never read as the end of all of them.
moves="$app_home/moves"
mkfifo "$moves"
HOME="$app_home" xterm -T "user@host: ~/code/api" -e sh -c \
    'exec 3<>"$1"; while read -r folder <&3; do printf "\033]2;user@host: %s\007" "$folder"; done' sh "$moves" &
extra_pids+=($!)
terminal=$(wait_for_window --name '^user@host: ~/code/api$') || exit 1
bring_to_front "$terminal" "the terminal"
# cd_to FOLDER: the shell moves there; returns once the terminal's title says so.
titled() { [ "$(xdotool getwindowname "$terminal" 2>/dev/null)" = "user@host: $1" ]; }
cd_to() {
    echo "$1" >"$moves"
    poll_10s titled "$1" || fail "the terminal's title did not change to $1: $(xdotool getwindowname "$terminal" 2>&1)"
}
panel_height() { window_geometry "$panel" | cut -d' ' -f4; }
close_panel() {
    xdotool key super+shift+p
    wait_unmapped "$panel" 10000 || fail "the hot key did not close the panel"
}
# copies_until TEXT: Ctrl+1 in the open panel until it copies TEXT, the first prompt of the
# workspace the folder matches: the detector has caught up; fails after 30 s.
copies_until() {
    local deadline=$(($(now_ms) + 30000))
    until [ "$(clipboard)" = "$1" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "Ctrl+1 never copied \"$1\": $(clipboard)"
        xdotool key ctrl+1
        sleep 0.3
    done
}

# The two heights, each once the detector has caught up.
open_panel "$panel"
copies_until "$api_text"
wait_geometry_settled "$panel"
api_height=$(panel_height)
close_panel
cd_to "~/code/tools"
open_panel "$panel"
copies_until "$tools_text"
wait_geometry_settled "$panel"
tools_height=$(panel_height)
[ "$api_height" -gt $((tools_height + 40)) ] ||
    fail "the API workspace's panel ($api_height) is not taller than the tools workspace's ($tools_height)"
xdotool key ctrl+1
wait_clipboard "$tools_text" || fail "Ctrl+1 over the tools folder copied: $(clipboard)"
close_panel

# The move the user makes, and the hot key right after it (0.3 s: a user's pace, not a wait).
cd_to "~/code/api"
sleep 0.3
xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel"
middle=$(((api_height + tools_height) / 2))
first=$(panel_height)
screenshot panel-follows-folder-1-opened
[ "$first" -gt "$middle" ] ||
    fail "the panel opened ${first} high, as over the tools folder ($tools_height), not the API one ($api_height)"
wait_geometry_settled "$panel"
xdotool key ctrl+1
wait_clipboard "$api_text" || fail "Ctrl+1 right after the move copied: $(clipboard)"
# Nor does it shrink to the old folder later.
for _ in $(seq 1 10); do
    height=$(panel_height)
    [ "$height" -gt "$middle" ] || fail "the panel went to ${height} high after opening"
    sleep 0.05
done
echo "PASS"
