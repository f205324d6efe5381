#!/usr/bin/env bash
# The application's keys reach the sheets and dialogs, whoever made them: in the New Workspace
# sheet (a dialog over the workspace manager) Ctrl+, opens the settings and Ctrl+W closes the
# sheet; Ctrl+Q in the import window and in the New Prompt window (dialogs over the panel) ends
# the app with status 0, and so does Ctrl+Q in a confirmation dialog after Ctrl+, there, which
# leaves the keyboard with the dialog. The sheet's unticked "Bind to agents" check boxes stand
# out from the sheet by at least 3:1, measured in the screen's pixels.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

make_home
set_setting OrrisHollows.firstRunTipsDismissed.v1 true
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
mkdir -p "$app_home/.orris-hollows/workspaces" "$app_home/shop"
cat >"$app_home/.orris-hollows/workspaces/shop.yaml" <<YAML
workspace:
  name: "Shop"
  match_paths:
    - "$app_home/shop"

prompts:
  - id: "review"
    title: "Review"
    group: "General"
    text: "Review the diff"
YAML
# The folder is known from launch, so the panel shows the workspace and its Prompt button works.
export ORRIS_HOLLOWS_WORKSPACE="$app_home/shop"

# toolbar_click PANEL N: clicks the Nth of the panel's three toolbar buttons (each about 145 wide,
# 51 above the window's bottom edge).
toolbar_click() {
    local px py pw ph
    read -r px py pw ph < <(window_geometry "$1")
    click_at $((px + pw / 2 + ($2 - 2) * 145)) $((py + ph - 51))
}

# click_named WINDOW ROLE NAME: clicks the middle of the window's showing object of that role
# and name.
click_named() {
    local x y
    read -r x y < <(/usr/bin/python3 - "$@" <<'PY'
import os, sys
sys.path.insert(0, os.environ["PROBE_DIR"])
import atspi_probe as probe
for acc in probe.walk(probe.window(sys.argv[1])):
    if probe.role_name(acc) == sys.argv[2] and acc.get_name() == sys.argv[3]:
        box = acc.get_extents(probe.Atspi.CoordType.SCREEN)
        print(box.x + box.width // 2, box.y + box.height // 2)
        break
PY
    )
    [ -n "${y:-}" ] || fail "$1 shows no $2 named $3"
    click_at "$x" "$y"
}
export PROBE_DIR
PROBE_DIR="$(cd "$(dirname "$0")/helpers" && pwd)"

# contrast_of_box X Y HEIGHT: the highest contrast between a pixel of the check box's indicator
# (the 16 pixels at the left of the control, where the box is drawn before the label's text) and
# the surface it stands on (the commonest colour there), as the WCAG ratio.
contrast_of_box() {
    import -window root -crop "16x${3}+${1}+${2}" +repage -depth 8 txt:- 2>/dev/null | /usr/bin/python3 -c '
import re, sys
from collections import Counter
pixels = [tuple(int(v) for v in m.groups()) for m in
          (re.search(r":\s*\((\d+),(\d+),(\d+)", line) for line in sys.stdin) if m]
def luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b
surface = Counter(pixels).most_common(1)[0][0]
def ratio(a, b):
    high, low = sorted((luminance(a), luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)
print("%.2f" % max(ratio(p, surface) for p in pixels))'
}

launch_app "$1"

# The New Workspace sheet, from the manager.
open_panel "$panel"
toolbar_click "$panel" 2
manager=$(wait_for_window --onlyvisible --name '^Workspace Manager$') || exit 1
wait_mapped "$manager" 10000 || fail "the manager was not mapped"
probe press "Workspace Manager" "push button" "New Workspace" || fail "no New Workspace button in the manager"
sheet=$(wait_for_window --onlyvisible --name '^New Workspace$') || exit 1
wait_mapped "$sheet" 10000 || fail "the New Workspace sheet was not mapped"
wait_geometry_settled "$sheet"
poll_30s has_focus "New Workspace" || fail "nothing in the New Workspace sheet has the focus"
boxes=$(probe extents dialog "check box") || fail "the New Workspace sheet cannot be read"
read -r bx by _ bh name <<<"$(echo "$boxes" | head -n 1)"
[ -n "${bh:-}" ] || fail "the New Workspace sheet shows no check box"
wait_screen_settled "$bx" "$by" 16 "$bh"
screenshot sheet-keys-1-new-workspace
contrast=$(contrast_of_box "$bx" "$by" "$bh")
echo "unticked check box \"$name\": $contrast:1 against the sheet"
python3 -c "import sys; sys.exit(0 if float('$contrast') >= 3 else 1)" ||
    fail "the unticked check box \"$name\" stands out by $contrast:1 only"

xdotool windowactivate --sync "$sheet" 2>/dev/null
xdotool key ctrl+comma
settings=$(wait_for_window --onlyvisible --name 'Orris Hollows Settings') || exit 1
wait_mapped "$settings" 10000 || fail "Ctrl+, in the New Workspace sheet opened no settings"
screenshot sheet-keys-2-settings-from-sheet
xdotool windowactivate --sync "$sheet" 2>/dev/null
xdotool key ctrl+w
wait_unmapped "$sheet" 10000 || fail "Ctrl+W did not close the New Workspace sheet"
is_mapped "$manager" || fail "Ctrl+W in the sheet closed the manager as well"

# Ctrl+Q in the import window, a dialog of the panel.
open_panel "$panel"
toolbar_click "$panel" 3
importer=$(wait_for_window --onlyvisible --name '^Import Prompts$') || exit 1
wait_mapped "$importer" 10000 || fail "the import window was not mapped"
poll_10s has_keyboard "$importer" || fail "the import window did not take the keyboard"
screenshot sheet-keys-3-import
xdotool key ctrl+q
wait_for_exit 10

# Ctrl+Q in the New Prompt window, typed while its text field has the keyboard.
launch_app "$1"
open_panel "$panel"
toolbar_click "$panel" 1
editor=$(wait_for_window --onlyvisible --name '^New Prompt$') || exit 1
wait_mapped "$editor" 10000 || fail "the New Prompt window was not mapped"
wait_geometry_settled "$editor"
poll_30s has_focus "New Prompt" || fail "nothing in the New Prompt window has the focus"
fields=$(probe extents dialog "text") || fail "the New Prompt window cannot be read"
read -r tx ty tw th _ <<<"$(echo "$fields" | grep -m 1 ' Title$')"
[ -n "${th:-}" ] || fail "the New Prompt window has no Title field: $fields"
click_at $((tx + tw / 2)) $((ty + th / 2))
xdotool type --delay 20 "Check"
screenshot sheet-keys-4-new-prompt
xdotool key ctrl+q
wait_for_exit 10

# The confirmation of the settings' Clear Usage Records: Ctrl+, brings the settings under it
# forward and leaves the keyboard with the dialog, where Ctrl+Q then quits.
launch_app "$1"
open_panel "$panel"
xdotool key ctrl+comma
settings=$(wait_for_window --onlyvisible --name 'Orris Hollows Settings') || exit 1
wait_mapped "$settings" 10000 || fail "Ctrl+, in the panel opened no settings"
wait_geometry_settled "$settings"
poll_30s focused_is "Orris Hollows Settings" "[list] 'Settings'" || fail "the settings' page list has no focus"
click_named "Orris Hollows Settings" "list item" "Prompts"
poll_30s in_state "Orris Hollows Settings" "push button" "Clear Usage Records" showing || fail "the Prompts page did not show Clear Usage Records"
click_named "Orris Hollows Settings" "push button" "Clear Usage Records"
confirmation=$(wait_for_window --onlyvisible --name '^Clear usage records\?$') || exit 1
wait_mapped "$confirmation" 10000 || fail "the confirmation was not mapped"
poll_10s has_keyboard "$confirmation" || fail "the confirmation did not take the keyboard"
xdotool key ctrl+comma
poll_10s test "$(xdotool getactivewindow)" = "$confirmation" ||
    fail "after Ctrl+, the confirmation lost the keyboard to $(xdotool getactivewindow)"
screenshot sheet-keys-5-confirmation
xdotool key ctrl+q
wait_for_exit 10
echo "PASS"
