#!/usr/bin/env bash
# The keyboard paths of a new user, on a workspace matched by its folder. Tab reaches the selected
# tile's menu button (one stop, after the grid switch and before the toolbar) and Space opens its
# menu; the Menu key and Shift+F10 open it too, and Edit there opens Edit Prompt with the keyboard
# in its title. Ctrl+, in that sheet opens no settings beneath the panel, and the sheet keeps the
# keyboard. New Prompt (Tab and Space in the panel) and New Workspace (from the manager, by keys
# alone) take what is typed at once in their first field. In the settings, once the Language list
# has chosen Chinese, Ctrl+W still closes the window.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
PROBE_DIR="$(cd "$(dirname "$0")/helpers" && pwd)"
export PROBE_DIR

make_home
set_setting OrrisHollows.firstRunTipsDismissed.v1 true
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
# Copies without a sound: the sound is not what this script is about.
set_setting OrrisHollows.copySoundName.v1 ""
mkdir -p "$app_home/.orris-hollows/workspaces" "$app_home/shop"
workspace_file="$app_home/.orris-hollows/workspaces/shop.yaml"
{
    printf 'workspace:\n  name: "Shop"\n  match_paths:\n    - "%s"\n\nprompts:\n' "$app_home/shop"
    for i in $(seq 1 6); do
        printf '  - id: "p%s"\n    title: "Prompt %s"\n    group: "General"\n    text: "Text %s"\n' "$i" "$i" "$i"
    done
} >"$workspace_file"
export ORRIS_HOLLOWS_WORKSPACE="$app_home/shop"

# text_of ROLE NAME: the text of the first showing object of that role and name in the app's
# showing windows.
text_of() {
    /usr/bin/python3 - "$@" <<'PY'
import os, sys
sys.path.insert(0, os.environ["PROBE_DIR"])
import atspi_probe as probe
root = probe.app()
for i in range(root.get_child_count()):
    top = root.get_child_at_index(i)
    if top is None or "showing" not in probe.states(top):
        continue
    for acc in probe.walk(top):
        if probe.role_name(acc) == sys.argv[1] and acc.get_name() == sys.argv[2]:
            print(acc.get_text(0, -1))
            sys.exit(0)
sys.exit(f"no showing {sys.argv[1]} named {sys.argv[2]!r}")
PY
}

# tab_to WINDOW FOCUSED: presses Tab until the window's focused object is FOCUSED, each time
# waiting for the focus to move; fails after twelve presses.
tab_to() {
    local window=$1 focused
    for _ in $(seq 1 12); do
        focused=$(probe focused "$window" 2>/dev/null)
        xdotool key Tab
        poll_30s eval '[ "$(probe focused "$window" 2>/dev/null)" != "$focused" ]' ||
            fail "Tab did not move the focus in $window from $focused"
        focused_is "$window" "$2" && return 0
    done
    fail "Tab never reached $2 in $window (last: $(probe focused "$window"))"
}
# text_is ROLE NAME TEXT: the first showing object of that role and name holds TEXT.
text_is() { [ "$(text_of "$1" "$2" 2>/dev/null)" = "$3" ]; }

# tile_menu: prints the open tile menu's window (an app window besides the capsule and the panel,
# narrower than 400 and taller than 100); status 1 when none shows within 10 s.
tile_menu() {
    local id width height deadline=$(($(now_ms) + 10000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
            [ "$id" = "$capsule" ] || [ "$id" = "$panel" ] && continue
            read -r _ _ width height < <(window_geometry "$id")
            if [ "$height" -gt 100 ] && [ "$width" -lt 400 ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.05
    done
    return 1
}

launch_app "$1"
open_panel "$panel"
# The folder is matched in the background: copy until the workspace's first prompt is there.
deadline=$(($(now_ms) + 10000))
until [ "$(clipboard)" = "Text 1" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "Ctrl+1 never copied the workspace's first prompt: $(clipboard)"
    xdotool key ctrl+1
    sleep 0.3
done
# The copied badge stands where the menu button is: wait until it has gone, when the first tile's
# value is no longer "Copied".
not_copied() {
    local tile
    tile=$(probe find "Orris Hollows" "push button" "Prompt 1, Shortcut Ctrl+1" 2>/dev/null) &&
        ! grep -q "^description: Copied" <<<"$tile"
}
poll_30s not_copied || fail "the first tile still reads Copied"

# Tab: the selected tile's menu button, right before the toolbar; Space opens that tile's menu.
xdotool key Right
poll_30s selected_tile_is "Prompt 2" || fail "Right did not select the second tile"
tab_to "Orris Hollows" "[push button] 'More'"
screenshot keyboard-paths-1-menu-button-focused
xdotool key Tab
poll_30s focused_is "Orris Hollows" "[push button] 'Prompt'" ||
    fail "after the menu button Tab went to $(probe focused "Orris Hollows"), not the toolbar"
xdotool key shift+Tab space
menu=$(tile_menu) || fail "Space on the menu button opened no menu"
screenshot keyboard-paths-2-menu-from-tab
xdotool key Escape
wait_unmapped "$menu" 10000 || fail "Escape left the tile menu open"
# An arrow takes the keyboard back to the search field.
xdotool key Left Right
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" ||
    fail "the arrows did not take the keyboard back to the search field: $(probe focused "Orris Hollows")"
poll_30s selected_tile_is "Prompt 2" || fail "Left and Right did not select the second tile again"

# The Menu key, then Shift+F10, with the keyboard in the search field.
xdotool key Menu
menu=$(tile_menu) || fail "the Menu key opened no tile menu"
xdotool key Escape
wait_unmapped "$menu" 10000 || fail "Escape left the tile menu open"
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" ||
    fail "closing the tile menu did not give the keyboard back to the search field"
xdotool key shift+F10
menu=$(tile_menu) || fail "Shift+F10 opened no tile menu"
screenshot keyboard-paths-3-menu-from-shift-f10
xdotool key Down Return
editor=$(wait_for_window --onlyvisible --name '^Edit Prompt$') || exit 1
wait_mapped "$editor" 10000 || fail "Edit in the tile menu opened no Edit Prompt sheet"
poll_30s in_state "Edit Prompt" text Title focused ||
    fail "the Edit Prompt sheet opened with the keyboard on $(probe focused "Edit Prompt")"
xdotool type --delay 30 " typed"
poll_10s text_is text Title "Prompt 2 typed" ||
    fail "what was typed did not land in the title: '$(text_of text Title)'"
screenshot keyboard-paths-4-edit-prompt-typed

# Ctrl+, in the sheet: no settings open beneath the panel, and the sheet keeps the keyboard. The
# app takes keys in order: once a letter typed after Ctrl+, is in the title, Ctrl+, has been handled.
xdotool key ctrl+comma
xdotool type "!"
poll_10s text_is text Title "Prompt 2 typed!" ||
    fail "after Ctrl+, the sheet's title did not take what was typed: '$(text_of text Title)'"
[ -z "$(xdotool search --onlyvisible --name 'Orris Hollows Settings' 2>/dev/null)" ] ||
    fail "Ctrl+, in a sheet over the panel opened the settings beneath it"
[ "$(xdotool getactivewindow)" = "$editor" ] || fail "after Ctrl+, the sheet lost the keyboard"
xdotool key Escape
wait_unmapped "$editor" 10000 || fail "Escape left the Edit Prompt sheet open"
grep -q "typed" "$workspace_file" && fail "a cancelled edit was saved"

# New Prompt, by Tab and Space: the title takes what is typed at once.
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" ||
    fail "closing the sheet did not give the keyboard back to the panel: $(probe focused "Orris Hollows")"
tab_to "Orris Hollows" "[push button] 'Prompt'"
xdotool key space
editor=$(wait_for_window --onlyvisible --name '^New Prompt$') || exit 1
wait_mapped "$editor" 10000 || fail "the New Prompt sheet was not mapped"
poll_30s in_state "New Prompt" text Title focused ||
    fail "the New Prompt sheet opened with the keyboard on $(probe focused "New Prompt")"
xdotool type --delay 30 "Fresh"
poll_10s text_is text Title "Fresh" ||
    fail "what was typed in New Prompt did not land in the title: '$(text_of text Title)'"
screenshot keyboard-paths-5-new-prompt-typed
xdotool key Escape
wait_unmapped "$editor" 10000 || fail "Escape left the New Prompt sheet open"

# New Workspace, from the manager, by keys alone.
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" ||
    fail "closing the sheet did not give the keyboard back to the panel: $(probe focused "Orris Hollows")"
tab_to "Orris Hollows" "[push button] 'Workspace'"
xdotool key space
manager=$(wait_for_window --onlyvisible --name '^Workspace Manager$') || exit 1
wait_mapped "$manager" 10000 || fail "the manager was not mapped"
poll_30s has_focus "Workspace Manager" || fail "nothing in the workspace manager has the focus"
tab_to "Workspace Manager" "[push button] 'New Workspace'"
xdotool key space
sheet=$(wait_for_window --onlyvisible --name '^New Workspace$') || exit 1
wait_mapped "$sheet" 10000 || fail "the New Workspace sheet was not mapped"
poll_30s in_state "New Workspace" text "Workspace name, for example: Web App" focused ||
    fail "the New Workspace sheet opened with the keyboard on $(probe focused "New Workspace")"
xdotool type --delay 30 "Docs"
poll_10s text_is text "Workspace name, for example: Web App" "Docs" ||
    fail "what was typed in New Workspace did not land in its name: '$(text_of text "Workspace name, for example: Web App")'"
screenshot keyboard-paths-6-new-workspace-typed
xdotool key Escape
wait_unmapped "$sheet" 10000 || fail "Escape left the New Workspace sheet open"
xdotool key ctrl+w
wait_unmapped "$manager" 10000 || fail "Ctrl+W did not close the manager"

# The settings: General, then Chinese from the Language list, all by keys; Ctrl+W closes them.
open_panel "$panel"
xdotool key ctrl+comma
settings=$(wait_for_window --onlyvisible --name 'Orris Hollows Settings') || exit 1
wait_mapped "$settings" 10000 || fail "Ctrl+, in the panel opened no settings"
poll_30s focused_is "Orris Hollows Settings" "[list] 'Settings'" ||
    fail "the settings opened with the keyboard on $(probe focused "Orris Hollows Settings")"
xdotool key Down
page_is() { grep -q "^\[list item\] '$1" <<<"$(probe with-state "Orris Hollows Settings" "list item" selected 2>/dev/null)"; }
poll_30s page_is General || fail "Down did not show the General page"
tab_to "Orris Hollows Settings" "[combo box] 'Language'"
xdotool key space
# The list is a window of its own, besides the capsule, the panel and the settings.
language_list_open() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
        [ "$id" = "$capsule" ] || [ "$id" = "$panel" ] || [ "$id" = "$settings" ] || return 0
    done
    return 1
}
poll_10s language_list_open || fail "Space did not open the Language list"
xdotool key Down Return
settings_in_chinese() { [ -n "$(xdotool search --onlyvisible --name 'Orris Hollows 设置' 2>/dev/null)" ]; }
poll_10s settings_in_chinese || fail "choosing from the Language list did not switch to Chinese"
screenshot keyboard-paths-7-settings-chinese
xdotool key ctrl+w
wait_unmapped "$settings" 10000 || fail "Ctrl+W did not close the settings after the Language list was used"

kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
