#!/usr/bin/env bash
# A data folder whose instance lock cannot be taken (a folder stands at instance.lock's name, as a
# lock file that cannot be opened): 10 launches at the same moment still leave one app running,
# every other launch hands its request over and ends with status 0. The app says once that the
# folder cannot be locked, and the other editor's text that a crash inside a refused save left
# under a swap name is moved to a kept copy (named as an issue), not left hidden or removed.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

binary=$1
starts=10

# app_processes: the ids of the app's processes that run in this script's home.
app_processes() {
    local pid
    for pid in $(pgrep -x "$(basename "$binary" | cut -c1-15)"); do
        grep -qz "^HOME=$app_home$" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
}

hash16() { printf '%s' "$1" | sha256sum | cut -c1-16; }

make_home
data="$app_home/.orris-hollows"
mkdir -p "$data/workspaces" "$data/instance.lock"
# A guarded save of notes.yaml killed after swapping its text in, before it swapped back the file
# another editor had written meanwhile: the target holds the app's refused text, the swap name
# holds the other editor's.
read_version=$'workspace:\n  name: Notes\nprompts: []\n'
app_text=$'workspace:\n  name: Notes\nprompts:\n- id: mine\n  title: Mine\n  text: the app text\n'
editor_text=$'workspace:\n  name: Notes\nprompts:\n- id: theirs\n  title: Theirs\n  text: the editor text\n'
printf '%s' "$app_text" >"$data/workspaces/notes.yaml"
swap="$data/workspaces/.orris-hollows-swap-$(hash16 "$read_version")-$(hash16 "$app_text")-Ab12Cd"
printf '%s' "$editor_text" >"$swap"

statuses=$(mktemp -d)
pids=()
for i in $(seq 1 "$starts"); do
    (
        run_in_home "$binary" >>"$app_log" 2>&1
        echo $? >"$statuses/$i"
    ) &
    pids+=($!)
done
deadline=$(($(now_ms) + 60000))
while :; do
    ended=$(find "$statuses" -type f | wc -l)
    [ "$ended" -ge $((starts - 1)) ] && break
    [ "$(now_ms)" -lt "$deadline" ] || fail "only $ended of $((starts - 1)) launches ended"
    sleep 0.2
done
sleep 1
running=$(app_processes | wc -l)
[ "$running" -eq 1 ] || fail "$running instances run in one home"
[ "$(find "$statuses" -type f | wc -l)" -eq $((starts - 1)) ] || fail "a second instance stayed"
bad=$(cat "$statuses"/* | grep -vc '^0$')
[ "$bad" -eq 0 ] || fail "$bad launches ended with an error"
app_pid=$(app_processes)
echo "one instance of $starts starts"

# Said once, plainly, and not mistaken for another instance.
said=$(grep -c 'Data folder cannot be locked' "$app_log")
[ "$said" -eq 1 ] || fail "the unlockable folder was logged $said times"
grep -q 'another instance holds the data folder' "$app_log" && fail "a start took the unlockable folder for another instance"

# The other editor's text is kept under a name the load shows, and nothing was removed.
[ -e "$swap" ] && fail "the other editor's text is still hidden under the swap name"
kept=$(grep -l 'the editor text' "$data"/workspaces/.orris-hollows-kept-*.yaml 2>/dev/null | head -n 1)
[ -n "$kept" ] || fail "the other editor's text was not kept: $(ls -a "$data/workspaces")"
grep -q 'the app text' "$data/workspaces/notes.yaml" || fail "the app's own text was removed"
[ -d "$data/instance.lock" ] || fail "the folder at the lock's name was replaced"

# The running app still answers; its panel (shown by the launches) names the issues.
run_in_home timeout 15 "$binary" || fail "a later launch ended with status $?"
capsule=$(app_window_sized 38 24) || exit 1
panel=$(app_panel_window "$capsule") || exit 1
wait_mapped "$panel" 5000 || fail "the launches did not show the panel"
sleep 0.5
screenshot unlockable-home-panel-issues
kill -TERM "$app_pid"
for _ in $(seq 1 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$app_pid" 2>/dev/null && fail "the app still runs after SIGTERM"
for i in "${pids[@]}"; do wait "$i" 2>/dev/null; done
rm -rf "$statuses"
app_pid=""
echo "PASS"
