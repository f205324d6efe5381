#!/usr/bin/env bash
# What Orca says in the settings window, reached and walked by keyboard alone: each list says its
# current choice with its name ("Language combo box English"), the text size choice says its
# group, "Launch at login" is said when Tab reaches it, and no unnamed container is said on the
# way ("layered pane").
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
set_setting OrrisHollows.firstRunTipsDismissed.v1 true
source "$(dirname "$0")/orca.sh"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_app "$1"
open_panel "$panel"
xdotool key ctrl+comma
settings=$(wait_for_window --onlyvisible --name '^Orris Hollows Settings$') || exit 1
wait_unmapped "$panel" 10000 || fail "the panel did not close when the settings opened"

# step KEYS TEXT...: presses the keys, then waits until Orca has said each TEXT (a fixed string)
# after them.
step() {
    local line keys=$1 text
    shift
    line=$(mark)
    xdotool key "$keys"
    for text in "$@"; do
        spoken_after "$line" "$text" || fail "after $keys Orca did not say $text:
$(said)"
    done
}

spoken_after 0 "'List with 5 items.'" || fail "Orca did not announce the settings' page list:
$(said)"
# General: each list says its choice after its name, the text size its group.
step Down "'General.'"
step Tab "'Language combo box.'" "'System.'"
step Tab "'Text size panel.'" "'System.'" "selected radio button"
screenshot screen-reader-settings-text-size
step Tab "'Open the panel on hover check box"
step Tab "'Haptic feedback on copy check box"
step Tab "'Copy sound combo box.'" "'Glass.'"
step Tab "'Launch at login check box"
# Prompts: the sort list likewise.
step Tab "'List with 5 items.'"
step Down "'Prompts.'"
step Tab "'Manage Workspaces push button.'"
step Tab "'Sort prompts combo box.'" "'Manual.'"
! grep -q "SPEECH OUTPUT: .*layered pane" "$speech" || fail "Orca said an unnamed container:
$(grep "layered pane" "$speech" | head -n 3)"
screenshot screen-reader-settings-prompts
echo "PASS"
