#!/usr/bin/env bash
# A data folder whose instance lock cannot be taken: 10 launches at the same moment still leave one
# app running, every other launch hands its request over and ends with status 0, and the app says
# once that the folder cannot be locked. The other editor's text that a crash inside a refused save
# left under a swap name is never left hidden: with a folder at instance.lock's name (a lock file
# that cannot be opened) it is moved to a kept copy the panel names; in a read-only data folder
# (where mount namespaces can be made) it stays where it is and the panel names it.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

binary=$1
starts=10

hash16() { printf '%s' "$1" | sha256sum | cut -c1-16; }

# prepare_home: a home whose notes.yaml holds the app's refused text, with the other editor's text
# under the swap name of a guarded save killed after its swap; sets data, swap.
prepare_home() {
    make_home
    data="$app_home/.orris-hollows"
    mkdir -p "$data/workspaces"
    local read_version app_text editor_text
    read_version=$'workspace:\n  name: Notes\nprompts: []\n'
    app_text=$'workspace:\n  name: Notes\nprompts:\n- id: mine\n  title: Mine\n  text: the app text\n'
    editor_text=$'workspace:\n  name: Notes\nprompts:\n- id: theirs\n  title: Theirs\n  text: the editor text\n'
    printf '%s' "$app_text" >"$data/workspaces/notes.yaml"
    swap="$data/workspaces/.orris-hollows-swap-$(hash16 "$read_version")-$(hash16 "$app_text")-Ab12Cd"
    printf '%s' "$editor_text" >"$swap"
}

# burst LABEL [LAUNCHER...]: starts $starts launches at once (each through the launcher) and checks
# that one instance runs and that the unlockable folder was said once; sets app_pid.
burst() {
    local label=$1
    shift
    statuses=$(mktemp -d)
    pids=()
    for i in $(seq 1 "$starts"); do
        (
            run_in_home "$@" "$binary" >>"$app_log" 2>&1
            echo $? >"$statuses/$i"
        ) &
        pids+=($!)
    done
    await_burst "$label" "$binary" "$starts" "$statuses"
    local said
    # Said once, plainly, and not mistaken for another instance.
    said=$(grep -c 'Data folder cannot be locked' "$app_log")
    [ "$said" -eq 1 ] || fail "$label: the unlockable folder was logged $said times"
    grep -q 'another instance holds the data folder' "$app_log" &&
        fail "$label: a start took the unlockable folder for another instance"
    echo "$label: one instance of $starts starts"
}

# finish LABEL SCREENSHOT [LAUNCHER...]: a later launch (through the same launcher) shows the panel,
# which names the issues; then the app ends.
finish() {
    local label=$1 shot=$2
    shift 2
    run_in_home timeout 15 "$@" "$binary" || fail "$label: a later launch ended with status $?"
    set -- "$label" "$shot"
    capsule=$(app_window_sized 38 24) || exit 1
    panel=$(app_panel_window "$capsule") || exit 1
    wait_mapped "$panel" 10000 || fail "$1: the launches did not show the panel"
    sleep 0.5
    screenshot "$2"
    end_launched_app "$1"
    for i in "${pids[@]}"; do wait "$i" 2>/dev/null; done
    rm -rf "$statuses"
}

# A lock file that cannot be opened.
prepare_home
mkdir "$data/instance.lock"
burst "unopenable lock file"
# The other editor's text is kept under a name the load shows, and nothing was removed.
[ -e "$swap" ] && fail "the other editor's text is still hidden under the swap name"
kept=$(grep -l 'the editor text' "$data"/workspaces/.orris-hollows-kept-*.yaml 2>/dev/null | head -n 1)
[ -n "$kept" ] || fail "the other editor's text was not kept: $(ls -a "$data/workspaces")"
grep -q 'the app text' "$data/workspaces/notes.yaml" || fail "the app's own text was removed"
[ -d "$data/instance.lock" ] || fail "the folder at the lock's name was replaced"
finish "unopenable lock file" unlockable-home-panel-issues
cleanup_app

# A read-only data folder, made so in a mount namespace of each launch.
if unshare -m true 2>/dev/null; then
    prepare_home
    readonly_launcher=(unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,ro,bind "$1" "$1" && shift && exec "$@"' - "$data")
    burst "read-only data folder" "${readonly_launcher[@]}"
    [ -e "$swap" ] || fail "the swap file went from a read-only folder"
    grep -q 'Recover data folder failed' "$app_log" || fail "the swap file that could not be kept was not reported"
    finish "read-only data folder" readonly-home-panel-issues "${readonly_launcher[@]}"
    cleanup_app
else
    echo "note: no mount namespaces here; the read-only data folder is not tried"
fi
echo "PASS"
