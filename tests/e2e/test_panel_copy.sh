#!/usr/bin/env bash
# Copying from the panel with real files and the real clipboard: Return copies a plain prompt,
# counts the use and marks the first-run copy step; a prompt with a variable asks for its value
# first, copies the rendered text and remembers the value; a required value left empty keeps
# the form open and the clipboard as it was; a prefilled value is selected as its field takes the
# keyboard, so Return alone keeps it and typing replaces it.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
mkdir -p "$app_home/.orris-hollows"
cat >"$app_home/.orris-hollows/global.yaml" <<'YAML'
prompts:
  - id: "plain"
    title: "Plain"
    text: "Plain text"
  - id: "review"
    title: "Review"
    text: "Review {{file}} please"
  - id: "greet"
    title: "Greet"
    text: "hello {{name|world}}"
YAML
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_app "$1"

xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel"
poll_30s selected_tile_is Plain || fail "the first tile was not selected after the panel opened"
xdotool key Return
wait_clipboard "Plain text" || fail "Return did not copy the plain prompt (clipboard: $(clipboard))"
screenshot panel-copy-1-copied
usage="$app_home/.orris-hollows/prompt-usage.json"
wait_file_matches '"promptID" : "plain"' "$usage" || fail "the usage file does not name the prompt: $(cat "$usage" 2>&1)"
grep -q '"successfulCopyCount" : 1' "$usage" || fail "the usage file does not count 1: $(cat "$usage")"

# The second tile's number opens the form; the typed value is copied and remembered.
xdotool key ctrl+2
poll_30s focused_is "Orris Hollows" "[text] 'file'" || fail "Ctrl+2 opened no form with the keyboard in its field"
screenshot panel-copy-2-variable-sheet
xdotool type --delay 20 "main.cpp"
xdotool key Return
wait_clipboard "Review main.cpp please" || fail "the form did not copy the rendered text (clipboard: $(clipboard))"
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" || fail "the form did not give the keyboard back"

# An emptied required value: Return keeps the form and the clipboard.
xdotool key ctrl+2
poll_30s focused_is "Orris Hollows" "[text] 'file'" || fail "Ctrl+2 opened no form the second time"
xdotool key ctrl+a BackSpace Return
screenshot panel-copy-3-required-value
# Escape, taken after that Return, closes the form (had Return closed it, Escape would close the
# panel) and gives the keyboard back to the search field.
xdotool key Escape
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" || fail "Escape did not close the form"
is_mapped "$panel" || fail "Escape in the form closed the panel"
[ "$(clipboard)" = "Review main.cpp please" ] || fail "an empty required value changed the clipboard: $(clipboard)"
# The selection is still on the prompt copied last; Left moves to the plain one.
xdotool key Left Return
wait_clipboard "Plain text" || fail "after the form, the keys did not reach the panel: $(clipboard)"

# The default fills the field, selected: Return alone copies it, and typed text replaces it.
xdotool key ctrl+3
poll_30s focused_is "Orris Hollows" "[text] 'name'" || fail "Ctrl+3 opened no form with the keyboard in its field"
screenshot panel-copy-4-prefilled-value
xdotool key Return
wait_clipboard "hello world" || fail "Return alone did not copy the default (clipboard: $(clipboard))"
poll_30s focused_is "Orris Hollows" "[text] 'Search prompts'" || fail "the form did not give the keyboard back"
xdotool key ctrl+3
poll_30s focused_is "Orris Hollows" "[text] 'name'" || fail "Ctrl+3 opened no form the second time"
xdotool type --delay 20 "abc"
xdotool key Return
wait_clipboard "hello abc" || fail "typing did not replace the prefilled value (clipboard: $(clipboard))"

kill -TERM "$app_pid"
wait_for_exit 10
grep -q '^OrrisHollows.firstRunSuccessfulCopy.v1=true$' "$app_settings" ||
    fail "the first-run copy step was not stored: $(cat "$app_settings")"
grep -q 'main.cpp' "$app_settings" || fail "the value was not remembered: $(cat "$app_settings")"
echo "PASS"
