#!/usr/bin/env bash
# What a screen reader gets, read through AT-SPI on the private session bus: every control that
# takes focus has a name; the panel opens with the focus straight in its search field; moving the
# selection with the keyboard presents the newly selected tile as the focused object while the
# search field keeps focus, and sends name changes only for names that changed; a copy puts
# "Copied" first in the tile's description and shows a notification; a tile's full-text preview
# is a tool tip named by its prompt; the grid/list switch is a checked choice and the variable form
# a modal dialog; the environment card is found and read. The settings window's pages likewise,
# with their controls tied to their labels, the welcome guide and the workspace manager, whose
# chosen row is selected and whose labels take no focus. Windows are frames.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

# found_with ROLE NAME PATTERN: the panel's first object of that role and name has a line that
# matches PATTERN among its states and description.
found_with() { grep -qx -- "$3" <<<"$(probe find "Orris Hollows" "$1" "$2" 2>/dev/null)"; }
# tab_to WINDOW OBJECT: Tab until the focus is on OBJECT, each time waiting for the focus to move;
# fails after 20 steps.
tab_to() {
    local window=$1 before
    for _ in $(seq 1 20); do
        focused_is "$window" "$2" && return 0
        before=$(probe focused "$window" 2>/dev/null)
        xdotool key Tab
        poll_30s eval '[ "$(probe focused "$window" 2>/dev/null)" != "$before" ]' || return 1
    done
    focused_is "$window" "$2"
}
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"

make_home
mkdir -p "$app_home/.orris-hollows"
{
    echo "prompts:"
    for i in 1 2 3; do
        printf '  - id: "p%s"\n    title: "Prompt %s"\n    text: "Text %s"\n' "$i" "$i" "$i"
    done
    printf '  - id: "p4"\n    title: "Greeting"\n    text: "Hello {{ name }} in {{ place | here }}"\n'
} >"$app_home/.orris-hollows/global.yaml"
mkdir -p "$app_home/.orris-hollows/workspaces"
printf 'workspace:\n  name: "Alpha"\n  match_paths: []\n\nprompts:\n  - id: "a1"\n    title: "Alpha prompt"\n    text: "Alpha"\n' \
    >"$app_home/.orris-hollows/workspaces/alpha.yaml"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_app "$1"
# Opening the panel announces the first selection, with the focus in the search field.
events=$(probe events --until "^object:state-changed:selected 1 \\[push button\\] 'Prompt 1, " --until '^focus: ' super+shift+p) || fail "could not listen to the accessibility events"
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel"
wait_geometry_settled "$panel"
grep -q "^object:state-changed:selected 1 \[push button\] 'Prompt 1, Shortcut Ctrl+1'" <<<"$events" ||
    fail "opening the panel sent no event naming the selected first tile:
$events"
[ "$(probe focused "Orris Hollows")" = "[text] 'Search prompts'" ] || fail "the search field has no focus"
first_focus=$(echo "$events" | grep "^focus:" | head -n 1)
[ "$first_focus" = "focus: 0 [text] 'Search prompts'" ] || fail "the focus passed through another control first:
$events"
screenshot accessibility-1-panel

probe names "Orris Hollows" || fail "the panel has unnamed controls"

# Right: the second tile is announced as selected; the first one is no longer.
events=$(probe events --until "^object:state-changed:selected 1 \\[push button\\] 'Prompt 2, " \
    --until "^object:state-changed:selected 0 \\[push button\\] 'Prompt 1, " --until "^focus: 0 \\[push button\\] 'Prompt 2, " Right) || fail "could not listen to the accessibility events"
grep -q "^object:state-changed:selected 1 \[push button\] 'Prompt 2, Shortcut Ctrl+2'" <<<"$events" ||
    fail "Right sent no event naming the second tile:
$events"
grep -q "^object:state-changed:selected 0 \[push button\] 'Prompt 1, Shortcut Ctrl+1'" <<<"$events" ||
    fail "Right did not take the selection off the first tile:
$events"
grep -q "^focus: 0 \[push button\] 'Prompt 2, Shortcut Ctrl+2'" <<<"$events" ||
    fail "Right did not present the second tile as the focused object:
$events"
[ "$(probe focused "Orris Hollows")" = "[text] 'Search prompts'" ] || fail "Right took the focus from the search field"
renamed=$(echo "$events" | grep -c "accessible-name")
[ "$renamed" -le 3 ] || fail "Right sent $renamed name changes:
$events"

# Ctrl+1 copies the first tile: its value, read first in its description, becomes "Copied".
events=$(probe events --until '^object:property-change:accessible-description 0 .* = Copied, ' \
    --until "^object:state-changed:showing 1 \\[notification\\] 'Copied'" ctrl+1) || fail "could not listen to the accessibility events"
wait_clipboard "Text 1" || fail "Ctrl+1 did not copy the first prompt"
grep -q "^object:property-change:accessible-description 0 \[push button\] 'Prompt 1, Shortcut Ctrl+1' = Copied, " <<<"$events" ||
    fail "the copy did not change the first tile's value to Copied:
$events"
grep -q "^object:state-changed:showing 1 \[notification\] 'Copied'" <<<"$events" ||
    fail "the copy showed no notification:
$events"
renamed=$(echo "$events" | grep -c "accessible-name")
[ "$renamed" -le 3 ] || fail "Ctrl+1 sent $renamed name changes:
$events"

# The full-text preview that the pointer resting on a tile opens is a tool tip named by the prompt,
# once among the app's windows; it goes when the pointer leaves the tile.
tile=$(probe extents frame "push button" | grep -F " Prompt 3, Shortcut Ctrl+3" | head -n 1)
[ -n "$tile" ] || fail "the third tile cannot be found"
read -r tile_x tile_y tile_w tile_h _ <<<"$tile"
xdotool mousemove $((tile_x + tile_w / 2)) $((tile_y + tile_h / 2))
sleep 0.2
xdotool mousemove $((tile_x + tile_w / 2 + 2)) $((tile_y + tile_h / 2 + 2))
preview_role() { role=$(probe role "Prompt 3" 2>/dev/null); }
role=""
poll_30s preview_role
[ "$role" = "tool tip" ] || fail "the preview is not a tool tip named by its prompt: '$role'"
previews=$(probe windows "Prompt 3")
[ "$previews" = "tool tip" ] || fail "the preview is not one object among the app's windows: $previews"
screenshot accessibility-preview-tool-tip
read -r panel_x panel_y _ _ < <(window_geometry "$panel")
xdotool mousemove $((panel_x + 60)) $((panel_y + 40))
poll_30s eval '! preview_role' || fail "the preview stayed when the pointer left the tile"

# The environment card: Shift+Tab from the search field reaches its button and Space opens it; the
# card takes the focus, is among the app's windows and reads as rows of title and value. Escape
# closes it and gives the focus back to the search field.
events=$(probe events --until "^focus: 0 \\[frame\\] 'Current environment'" shift+Tab space) || fail "could not listen to the accessibility events"
grep -q "^focus: 0 \[frame\] 'Current environment'" <<<"$events" || fail "the card did not take the focus:
$events"
probe names "Current environment" || fail "the card has unnamed controls"
probe find "Current environment" label "Binding: None" >/dev/null || fail "the card's rows are not readable"
screenshot accessibility-2-environment
xdotool key Escape
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" ||
    fail "closing the card did not give the focus back to the panel: $(probe focused "Orris Hollows")"

# The layout picker: a radio choice whose current case is checked and "Selected"; Tab reaches the
# other case and Space picks it.
grid=$(probe find "Orris Hollows" "radio button" "Grid") || fail "the layout picker is no radio choice"
grep -q "^states:.* checked" <<<"$grid" || fail "the current layout is not checked: $grid"
grep -qx "description: Selected" <<<"$grid" || fail "the current layout is not Selected: $grid"
tab_to "Orris Hollows" "[radio button] 'List'" || fail "Tab never reached the List layout"
xdotool key space
poll_30s found_with "radio button" List "description: Selected"
list=$(probe find "Orris Hollows" "radio button" "List") || fail "the List layout went away"
grep -qx "description: Selected" <<<"$list" || fail "Space did not pick the List layout: $list"
screenshot accessibility-3-list-layout
wait_file_matches "panelLayoutMode.v1=list" "$app_settings" || fail "the List layout was not stored"

# The variable form: a modal dialog named by its title, its controls named, the panel behind it
# out of use until it closes.
xdotool key ctrl+4
poll_30s focused_is "Orris Hollows" "[text] 'name'" || fail "the form's first field has no focus"
screenshot accessibility-4-form
form=$(probe find "Orris Hollows" dialog "Fill in the variables") || fail "the form is not a dialog named by its title"
grep -q "^states:.* modal" <<<"$form" || fail "the form is not modal: $form"
probe names "Orris Hollows" || fail "the form has unnamed controls"
[ "$(probe focused "Orris Hollows")" = "[text] 'name'" ] || fail "the form's first field has no focus"
behind=$(probe find "Orris Hollows" "push button" "Prompt 1, Shortcut Ctrl+1") || fail "no first tile"
grep -q "^states:.* enabled" <<<"$behind" && fail "the tiles behind the form are still in use: $behind"
xdotool key Escape
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" ||
    fail "closing the form did not give the focus back to the search field: $(probe focused "Orris Hollows")"

# The settings window: every page's controls are named; the combo boxes by their row labels, to
# which they are tied; the text size is a choice of radio buttons; the two recorders differ.
xdotool key ctrl+comma
settings=$(wait_for_window --onlyvisible --name 'Orris Hollows Settings') || exit 1
# The panel hands over to the settings window: it closes, the settings window is in front with its
# page list focused.
wait_unmapped "$panel" 10000 || fail "the panel did not close when the settings opened"
xdotool windowactivate "$settings" 2>/dev/null
poll_30s focused_is "Orris Hollows Settings" "[list] 'Settings'" ||
    fail "the settings page list has no focus: $(probe focused "Orris Hollows Settings")"
[ "$(probe role "Orris Hollows Settings")" = frame ] || fail "the settings window is no frame"
# page_is PAGE: the page list's chosen row is PAGE.
page_is() { grep -q "^\[list item\] '$1" <<<"$(probe with-state "Orris Hollows Settings" "list item" selected 2>/dev/null)"; }
for page in "Getting Started" General Prompts Shortcuts Updates; do
    poll_30s page_is "$page" || fail "the settings do not show the page $page"
    probe names "Orris Hollows Settings" || fail "the settings page $page has unnamed controls"
    [ "$page" = General ] && screenshot accessibility-5-settings-general
    xdotool key Down
done
for label in Language "Copy sound" "Sort prompts"; do
    combo=$(probe find "Orris Hollows Settings" "combo box" "$label") || fail "no combo box named $label"
    grep -qx "labelled-by: $label" <<<"$combo" || fail "the combo box $label is not tied to its label:
$combo"
done
choice=$(probe find "Orris Hollows Settings" "radio button" "System") || fail "the text size is no radio choice"
grep -q "^states:.* checked" <<<"$choice" || fail "the chosen text size is not checked: $choice"
probe find "Orris Hollows Settings" "radio button" "Large" >/dev/null || fail "Large is no radio choice"
probe find "Orris Hollows Settings" "push button" "Panel shortcut" >/dev/null || fail "no recorder named Panel shortcut"
probe find "Orris Hollows Settings" "push button" "Prompt number keys" >/dev/null ||
    fail "no recorder named Prompt number keys"

# The welcome guide, and the workspace manager with a workspace chosen from its list by keyboard.
probe press "Orris Hollows Settings" "push button" "Show the Welcome Guide" || fail "could not ask for the guide"
wait_for_window --onlyvisible --name 'Welcome to Orris Hollows' >/dev/null || exit 1
poll_30s probe role "Welcome to Orris Hollows" >/dev/null 2>&1 || fail "the welcome guide is not among the app's windows"
probe names "Welcome to Orris Hollows" || fail "the welcome guide has unnamed controls"
[ "$(probe role "Welcome to Orris Hollows")" = frame ] || fail "the welcome guide is no frame"
probe press "Orris Hollows Settings" "push button" "Manage Workspaces" || fail "could not ask for the manager"
wait_for_window --onlyvisible --name 'Workspace Manager' >/dev/null || exit 1
# The manager opens with the keyboard in its search field; Tab goes on to the list.
poll_30s focused_is "Workspace Manager" "[text] 'Search workspaces'" ||
    fail "the workspace manager did not open with the keyboard in its search field: $(probe focused "Workspace Manager")"
# Shift+Tab goes back to the reload button, which shows a ring while it has the keyboard.
xdotool key shift+Tab
poll_30s focused_is "Workspace Manager" "[push button] 'Reload Prompt Files'" ||
    fail "Shift+Tab from the search field did not reach the reload button: $(probe focused "Workspace Manager")"
screenshot accessibility-6-manager-reload-focused
tab_to "Workspace Manager" "[list] 'Workspace Manager'" ||
    fail "Tab never reached the workspace list: $(probe focused "Workspace Manager")"
xdotool key Down Return
poll_30s eval 'probe find "Workspace Manager" label "Prompts: 1" >/dev/null 2>&1' || fail "the manager did not show Alpha"
screenshot accessibility-6-manager
probe names "Workspace Manager" || fail "the workspace manager has unnamed controls"
probe find "Workspace Manager" "push button" "Clear Search" >/dev/null || fail "the search's clear button has no name"
[ "$(probe role "Workspace Manager")" = frame ] || fail "the workspace manager is no frame"
chosen=$(probe with-state "Workspace Manager" "list item" selected)
case "$chosen" in "[list item] 'Alpha, "*) ;; *) fail "the chosen workspace is not the selected row: $chosen" ;; esac
[ "$(echo "$chosen" | wc -l)" = 1 ] || fail "more than one row is selected: $chosen"
focusable=$(probe with-state "Workspace Manager" label focusable)
[ -z "$focusable" ] || fail "labels that Tab never reaches take focus:
$focusable"
echo "PASS"
