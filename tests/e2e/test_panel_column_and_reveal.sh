#!/usr/bin/env bash
# The panel with a prompt file it could not read, on a desktop without a file manager: the
# disabled Prompt button shows no accent; Show in Folder says that the folder could not be shown
# and names it; the file banner keeps to the column of the search field, and the grid/list
# switch ends where the tiles end. Positions are read through AT-SPI, colours from the screen.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# geometry ROLE NAME [up]: "x y width height" of the first showing object of the panel with that
# role and name; with "up", of the object that holds it. Status 1 when there is none.
geometry() {
    /usr/bin/python3 - "$@" <<'PY'
import sys
sys.path.insert(0, __import__("os").environ["PROBE_DIR"])
import atspi_probe as probe
role, name = sys.argv[1], sys.argv[2]
for acc in probe.walk(probe.window("Orris Hollows")):
    if probe.role_name(acc) == role and acc.get_name() == name:
        if len(sys.argv) > 3:
            acc = acc.get_parent()
        box = acc.get_extents(probe.Atspi.CoordType.SCREEN)
        print(box.x, box.y, box.width, box.height)
        sys.exit(0)
sys.exit(1)
PY
}
export PROBE_DIR
PROBE_DIR="$(cd "$(dirname "$0")/helpers" && pwd)"

# accent_pixels X Y W H: how many pixels of that part of the screen are in the accent pink.
accent_pixels() {
    import -window root -crop "${3}x${4}+${1}+${2}" +repage -depth 8 txt:- 2>/dev/null |
        awk -F'[(,)]' 'NR > 1 && $3 >= 225 && $4 >= 50 && $4 <= 110 && $5 >= 95 && $5 <= 155 {n++} END {print n + 0}'
}

make_home
set_setting OrrisHollows.firstRunTipsDismissed.v1 true
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
data="$app_home/.orris-hollows"
mkdir -p "$data/workspaces" "$app_home/shop"
printf 'workspace:\n  name: "Broken\n' >"$data/workspaces/broken.yaml"
export ORRIS_HOLLOWS_WORKSPACE="$app_home/shop"
# No file manager answers on the private bus, and the folder handler fails, as on a desktop
# without either.
mkdir -p "$app_home/bin"
printf '#!/bin/sh\nexit 3\n' >"$app_home/bin/xdg-open"
chmod +x "$app_home/bin/xdg-open"
export PATH="$app_home/bin:$PATH"
launch_app "$1"
open_panel "$panel"

# No workspace takes a new prompt: the Prompt button is disabled, its icon without the accent.
read -r bx by bw bh < <(geometry "push button" "Prompt") || fail "no Prompt button"
wait_screen_settled "$bx" "$by" "$bw" "$bh"
screenshot panel-column-1-disabled-prompt
disabled_pink=$(accent_pixels "$bx" "$by" "$bw" "$bh")
[ "$disabled_pink" -lt 10 ] || fail "the disabled Prompt button shows $disabled_pink accent pixels"

# Show in Folder without a file manager: the banner names the folder.
read -r sx sy sw sh < <(geometry "push button" "Show in Folder") || fail "no Show in Folder button"
click_at $((sx + sw / 2)) $((sy + sh / 2))
poll_30s geometry label "The folder ~/.orris-hollows/workspaces could not be shown: no file manager opened it." \
    >/dev/null ||
    fail "Show in Folder failed without saying so"
sleep 0.3
screenshot panel-column-2-folder-not-shown

# A workspace with three prompts in a row, after a reload; the broken file keeps its banner.
cat >"$data/workspaces/shop.yaml" <<YAML
workspace:
  name: "Shop"
  match_paths:
    - "$app_home/shop"

prompts:
$(for n in 1 2 3; do printf '  - id: "p%s"\n    title: "Prompt %s"\n    group: "General"\n    text: "Text %s"\n' "$n" "$n" "$n"; done)
YAML
read -r rx ry rw rh < <(geometry "push button" "Reload Prompt Files") || fail "no Reload button"
click_at $((rx + rw / 2)) $((ry + rh / 2))
poll_30s geometry "push button" "Prompt 3, Shortcut Ctrl+3" >/dev/null || fail "the reload showed no tiles"
wait_geometry_settled "$panel"
screenshot panel-column-3-aligned

read -r fx _ fw _ < <(geometry text "Search prompts" up) || fail "no search field"
read -r nx _ nw _ < <(geometry frame "broken.yaml") || fail "no banner for broken.yaml"
[ "$nx" -eq "$fx" ] && [ $((nx + nw)) -eq $((fx + fw)) ] ||
    fail "the banner spans $nx..$((nx + nw)), the search field $fx..$((fx + fw))"
read -r lx _ lw _ < <(geometry "radio button" "Grid" up) || fail "no layout switch"
read -r tx _ tw _ < <(geometry "push button" "Prompt 3, Shortcut Ctrl+3") || fail "no third tile"
[ $((lx + lw)) -eq $((tx + tw)) ] || fail "the layout switch ends at $((lx + lw)), the tiles at $((tx + tw))"

# Now enabled, the same button shows its accent: the colour check above can see it.
read -r bx by bw bh < <(geometry "push button" "Prompt") || fail "no Prompt button"
poll_10s eval '[ "$(accent_pixels "$bx" "$by" "$bw" "$bh")" -ge 100 ]' || fail "the enabled Prompt button shows no accent"
echo "PASS"
