#!/usr/bin/env bash
# The sheets and the list at a text size, and Tab through the panel: in English at Large and in
# Chinese at System, with a terminal in front whose folder matches a workspace not bound to it,
# Tab from the search field reaches the workspace picker's actions and the info button, each
# drawn with the pink ring; the New Prompt sheet opens from the toolbar and the Edit Workspace
# sheet from the manager, and Escape closes each. Screenshots of the list rows (their "Ctrl+1"
# badges), the rings and both sheets.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# toolbar_click N: clicks the Nth of the panel's three toolbar buttons, 51 above its bottom edge.
toolbar_click() {
    local height
    read -r _ _ _ height < <(window_geometry "$panel")
    xdotool mousemove --window "$panel" $((18 + 28 + 71 + ($1 - 1) * 142)) $((height - 51)) click 1
}

# ring_in PICTURE X Y WIDTH HEIGHT: succeeds when the area of the picture of the screen (relative
# to the panel) holds a run of the focus ring's pink.
ring_in() {
    local x y
    read -r x y _ _ < <(window_geometry "$panel")
    convert "$1" -crop "${4}x${5}+$((x + $2))+$((y + $3))" -depth 8 txt:- |
        awk '/^[0-9]+,[0-9]+:/ { c = $2; gsub(/[()]/, "", c); split(c, v, ",")
                 if (v[1] > 200 && v[2] < 130 && v[3] > 90 && v[3] < 170) n++ }
             END { exit n >= 12 ? 0 : 1 }'
}

run_case() { # LANGUAGE SIZE NAME BINARY NEW_PROMPT_TITLE EDIT_TITLE MANAGER_TITLE [EDIT_X_FROM_RIGHT]
    make_home
    set_setting OrrisHollows.panelTextSize.v1 "$2"
    set_setting OrrisHollows.interfaceLanguage.v1 "$1"
    set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
    set_setting OrrisHollows.firstRunTipsDismissed.v1 true
    set_setting OrrisHollows.panelLayoutMode.v1 list
    mkdir -p "$app_home/.orris-hollows/workspaces" "$app_home/shop"
    {
        printf 'workspace:\n  name: "Shop"\n  match_paths:\n    - "%s"\nprompts:\n' "$app_home/shop"
        printf '  - id: "p1"\n    title: "Review the pull request and every risk in it"\n'
        printf '    text: "Review the change and list every risk you find, with the file and line."\n'
        printf '  - id: "p2"\n    title: "审查这个拉取请求中的每一处改动和风险"\n    text: "列出每个风险。"\n'
        printf '  - id: "p3"\n    title: "Short"\n    text: "Text 3"\n'
    } >"$app_home/.orris-hollows/workspaces/shop.yaml"
    launch_app "$4"
    start_terminal "~/shop"
    xdotool mousemove 40 780
    open_panel "$panel"
    # The folder is detected in the background: copy until the workspace's first prompt is there.
    local deadline=$(($(now_ms) + 10000))
    until grep -q '^Review the change' <<<"$(clipboard)"; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "Ctrl+1 never copied the workspace's prompt ($3)"
        xdotool key ctrl+1
        sleep 0.3
    done
    sleep 0.5
    screenshot "sheets-$3-1-list"

    # Tab from the search field: the workspace picker's buttons first, then on to the info button.
    local picker_seen="" info_seen="" step picture="$app_home/screen.png"
    local before px py pw
    read -r px py pw _ < <(window_geometry "$panel")
    for step in 1 2 3 4 5 6 7 8 9 10; do
        before=$(probe focused "Orris Hollows" 2>/dev/null)
        xdotool key Tab
        # The focus moves, then the header, where both rings would be drawn, is painted.
        poll_30s eval '[ "$(probe focused "Orris Hollows" 2>/dev/null)" != "$before" ]' ||
            fail "Tab did not move the focus from $before ($3)"
        wait_screen_settled $((px + 28)) "$py" $((pw - 28)) 176
        import -window root "$picture" 2>/dev/null
        # The picker's row stands under the search field; the info button at the header's end.
        if [ -z "$picker_seen" ] && ring_in "$picture" 28 128 470 48; then
            picker_seen=$step
            screenshot "sheets-$3-2-tab-picker"
        fi
        if [ -z "$info_seen" ] && ring_in "$picture" 430 10 80 80; then
            info_seen=$step
            screenshot "sheets-$3-2-tab-info"
        fi
        [ -n "$picker_seen" ] && [ -n "$info_seen" ] && break
    done
    [ -n "$picker_seen" ] || fail "Tab never showed a ring on the workspace picker ($3)"
    [ -n "$info_seen" ] || fail "Tab never showed a ring on the info button ($3)"
    xdotool key Escape
    wait_unmapped "$panel" 10000 || fail "Escape did not close the panel ($3)"

    open_panel "$panel"
    toolbar_click 1
    local editor
    editor=$(wait_for_window --onlyvisible --name "^$5\$") || exit 1
    wait_mapped "$editor" 10000 || fail "the New Prompt sheet was not mapped ($3)"
    poll_10s has_keyboard "$editor" || fail "the New Prompt sheet did not take the keyboard ($3)"
    screenshot "sheets-$3-3-new-prompt"
    xdotool key Escape
    wait_unmapped "$editor" 10000 || fail "Escape did not close the New Prompt sheet ($3)"

    open_panel "$panel"
    toolbar_click 2
    local manager sheet width
    manager=$(wait_for_window --onlyvisible --name "^$7\$") || exit 1
    wait_mapped "$manager" 10000 || fail "the manager was not mapped ($3)"
    wait_geometry_settled "$manager"
    poll_30s has_focus "$7" || fail "nothing in the manager has the focus ($3)"
    screenshot "sheets-$3-4-manager"
    # Edit Workspace: the first of the two buttons at the detail pane's top-trailing corner, which
    # grow with the text.
    read -r _ _ width _ < <(window_geometry "$manager")
    xdotool mousemove --window "$manager" $((width - ${8:-170})) 30 click 1
    sheet=$(wait_for_window --onlyvisible --name "^$6\$") || exit 1
    wait_mapped "$sheet" 10000 || fail "the Edit Workspace sheet was not mapped ($3)"
    poll_10s has_keyboard "$sheet" || fail "the Edit Workspace sheet did not take the keyboard ($3)"
    screenshot "sheets-$3-5-edit-workspace"
    xdotool key Escape
    wait_unmapped "$sheet" 10000 || fail "Escape did not close the Edit Workspace sheet ($3)"
    cleanup_app
    app_home=""
    app_pid=""
}

run_case english large en-large "$1" "New Prompt" "Edit Workspace" "Workspace Manager" 264
run_case zhHans system zh-system "$1" "新建提示词" "编辑工作区" "工作区管理"
echo "PASS"
