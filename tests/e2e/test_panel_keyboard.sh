#!/usr/bin/env bash
# The panel from the keyboard, on a home of twelve prompts: the hot key opens it and the first
# tile is selected shortly after; Right moves the selection (Return copies what is selected);
# typed text goes to the search field, Escape clears it and a second Escape closes the panel;
# Ctrl+, opens the settings window, and a second request shows the same window.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
mkdir -p "$app_home/.orris-hollows"
{
    echo "prompts:"
    for i in $(seq 1 12); do
        printf '  - id: "p%s"\n    title: "Prompt %s"\n    text: "Text %s"\n' "$i" "$i" "$i"
    done
} >"$app_home/.orris-hollows/global.yaml"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_app "$1"

xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel"
poll_30s selected_tile_is "Prompt 1" || fail "the first tile was not selected after the panel opened"
screenshot panel-keyboard-1-open
xdotool key Return
wait_clipboard "Text 1" || fail "Return did not copy the first prompt (clipboard: $(clipboard))"

xdotool key Right Return
wait_clipboard "Text 2" || fail "Right then Return did not copy the second prompt (clipboard: $(clipboard))"

# A search that matches one prompt, then Return copies it.
xdotool type --delay 30 "Prompt 12"
poll_30s search_text_is "Prompt 12" || fail "the typed text did not reach the search field"
poll_30s selected_tile_is "Prompt 12" || fail "the search did not select its one match"
screenshot panel-keyboard-2-search
xdotool key Return
wait_clipboard "Text 12" || fail "the search did not reach the field (clipboard: $(clipboard))"

xdotool key Escape
poll_30s search_text_is "" || fail "the first Escape did not clear the search"
is_mapped "$panel" || fail "the first Escape closed the panel instead of clearing the search"
printf 'marker' | xclip -selection clipboard -i
wait_clipboard "marker" || fail "the clipboard could not be set"
xdotool key Return
wait_clipboard "Text 12" || fail "after clearing, Return copied something unexpected: $(clipboard)"
xdotool key Escape
wait_unmapped "$panel" 10000 || fail "the second Escape did not close the panel"

# Ctrl+, opens the settings window; asking again shows the same one.
xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the panel did not open again"
wait_geometry_settled "$panel"
before=$(xdotool search --classname '^orris-hollows$' | wc -l)
xdotool key ctrl+comma
settings=$(wait_for_window --onlyvisible --name 'Orris Hollows Settings') || exit 1
wait_unmapped "$panel" 10000 || fail "the panel stayed open when the settings opened"
screenshot panel-keyboard-3-settings
xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel over the settings"
wait_geometry_settled "$panel"
# The second request is done when the panel has handed over to the settings again.
xdotool key ctrl+comma
wait_unmapped "$panel" 10000 || fail "the second Ctrl+, left the panel open"
after=$(xdotool search --classname '^orris-hollows$' | wc -l)
[ "$after" -eq $((before + 1)) ] || fail "a second request made another settings window ($before -> $after)"
is_mapped "$settings" || fail "the settings window went away"
echo "PASS"
