#!/usr/bin/env bash
# A project on a mount that stops answering (helpers/stalling_mount.c: every call on a path below
# the folder waits while a file exists), its workspace already found while the mount answered:
# with a terminal in that folder in front, the hot key opens the panel about as fast as while the
# mount answered, with the lookup still hanging; the panel takes keys meanwhile (a search and a
# copy); once the mount answers again, the open panel shows the folder's workspace.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

[ -f "${ORRIS_E2E_STALLING_MOUNT:-}" ] || fail "no stalling mount library (ORRIS_E2E_STALLING_MOUNT)"
make_home
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
mount="$app_home/mnt"
mkdir -p "$mount/remote-project" "$app_home/.orris-hollows/workspaces"
beta_text="Summarise the diff in two lines."
remote_text="Ship the release notes."
cat >"$app_home/.orris-hollows/global.yaml" <<YAML
prompts:
  - id: "alpha"
    title: "Alpha"
    text: "Explain the error."
  - id: "beta"
    title: "Beta"
    text: "$beta_text"
YAML
# A workspace name that is not in the folder's name, so only the folder can match it.
cat >"$app_home/.orris-hollows/workspaces/server.yaml" <<YAML
workspace:
  name: "Server Side"
  match_paths:
    - "$mount/remote-project"

prompts:
  - id: "ship"
    title: "Ship"
    text: "$remote_text"
YAML

stall="$app_home/stall"
held="$app_home/held.log"
app_environment+=("ORRIS_STALL_PREFIX=$mount" "ORRIS_STALL_FLAG=$stall" "ORRIS_STALL_HELD_LOG=$held")
preload_into_app "$1" "$ORRIS_E2E_STALLING_MOUNT"
# Whatever happens, the mount answers before the app is ended: a call that waits would outlive it.
at_exit 'rm -f "$stall"'
launch_app "$1"

close_panel() {
    xdotool key super+shift+p
    wait_unmapped "$panel" 10000 || fail "the hot key did not close the panel"
}
# copies_until TEXT: Ctrl+1 in the open panel until it copies TEXT; fails after 30 s.
copies_until() {
    local deadline=$(($(now_ms) + 30000))
    until [ "$(clipboard)" = "$1" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "Ctrl+1 never copied \"$1\": $(clipboard)"
        xdotool key ctrl+1
        sleep 0.3
    done
}
# opening_ms MILLISECONDS: the hot key, and the time until the panel is mapped; status 1 when it
# is not mapped within MILLISECONDS.
opening_ms() {
    local started
    started=$(now_ms)
    xdotool key super+shift+p
    wait_mapped "$panel" "$1" || return 1
    echo $(($(now_ms) - started))
}
held_lines() { cat "$held" 2>/dev/null || echo "(none)"; }

# While the mount answers: the detector has caught up once the workspace's prompt is copied; the
# time to open is then taken on the next opening, as it is once the mount hangs.
start_terminal "~/mnt/remote-project"
open_panel "$panel"
xdotool type --delay 20 "ship"
copies_until "$remote_text"
xdotool key ctrl+a BackSpace
close_panel
answering=$(opening_ms 10000) || fail "the hot key did not open the panel while the mount answered"
wait_geometry_settled "$panel"
close_panel

# The mount stops answering; each opening looks the folder up again.
touch "$stall"
hung=$(opening_ms 15000) ||
    fail "the panel did not open within 15 s once the mount hung (while it answered: ${answering} ms);" \
        "calls held: $(held_lines)"
screenshot panel-hung-mount-1-opened
echo "the panel opened in ${answering} ms while the mount answered, ${hung} ms once it hung"
# Slower machines open slower; a wait on the mount would not end at all.
[ "$hung" -le $((answering + 1000)) ] ||
    fail "the panel opened in ${hung} ms once the mount hung, ${answering} ms while it answered"
poll_10s file_matches '^waits ' "$held" || fail "nothing the app did waited on the mount: the test shows nothing"

# The panel takes keys while the lookup hangs: the search finds the second global prompt, and
# Ctrl+1 copies it (the app answers the clipboard's reader too).
xdotool type --delay 20 "beta"
xdotool key ctrl+1
wait_clipboard "$beta_text" || fail "the panel did not copy while the mount hung: $(clipboard)"
wait_geometry_settled "$panel"
screenshot panel-hung-mount-2-answers-keys
file_lacks '^goes on ' "$held" || fail "a call on the mount went on before it answered: $(held_lines)"
is_mapped "$panel" || fail "the panel closed while the mount hung"

# The mount answers: the open panel shows the folder's workspace, whose prompt the search finds.
rm -f "$stall"
xdotool key ctrl+a BackSpace
xdotool type --delay 20 "ship"
copies_until "$remote_text"
wait_geometry_settled "$panel"
screenshot panel-hung-mount-3-answered
file_matches '^goes on ' "$held" || fail "no call on the mount went on: $(held_lines)"
echo "PASS"
