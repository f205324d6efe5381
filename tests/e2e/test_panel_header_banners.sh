#!/usr/bin/env bash
# The panel over a terminal whose title names a project folder with an untrusted project file,
# in a home whose workspace folder holds a malformed file: the hot key opens the panel with the
# unbound banner and the trust banner under the header and the configuration-issue banner under
# them, the panel tall enough for all three. Clicking Trust writes the trust file and shows the
# project's prompt; the keyboard is back in the search field, so a search typed then finds it, and
# Return copies it. Bind to Workspace with the pointer, then a tile's preview comes as the pointer
# rests on the tile and goes as it moves onto the search field.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
mkdir -p "$app_home/.orris-hollows/workspaces" "$app_home/shop/src"
printf 'workspace: [unclosed\n  - :\n' >"$app_home/.orris-hollows/workspaces/broken.yaml"
cat >"$app_home/.orris-hollows/workspaces/alpha.yaml" <<'YAML'
workspace:
  name: "Alpha"
  match_paths: []

prompts:
  - id: "a1"
    title: "Alpha prompt"
    group: "General"
    text: "Alpha"
YAML
cat >"$app_home/shop/.orris-hollows.yaml" <<'YAML'
workspace:
  name: "Shop"

prompts:
  - id: "s1"
    title: "Check the shop"
    group: "General"
    text: "Check the shop"
YAML

/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_app "$1"
capsule=$(app_window_sized 38 24) || exit 1
wait_mapped "$capsule" 10000 || fail "the capsule was not mapped"
panel=$(app_panel_window "$capsule") || exit 1

start_terminal "~/shop"

xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel"
# One prompt would give 480; the three banners make the panel taller.
deadline=$(($(now_ms) + 10000))
while read -r _ _ _ height < <(window_geometry "$panel") && [ "$height" -le 480 ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "the panel stayed $height high with three banners"
    sleep 0.1
done
wait_geometry_settled "$panel"
screenshot panel-header-trust-and-issue-banners

trust_file="$app_home/.orris-hollows/trusted-project-configs.json"
[ ! -e "$trust_file" ] || fail "the project file was trusted before the click: $(cat "$trust_file")"
# The Trust button is the panel's one block in the accent colour.
position=$(find_colour_block "$panel" FF4D7E 30) || fail "no Trust button in the panel"
read -r trust_x trust_y <<<"$position"
xdotool mousemove "$trust_x" "$trust_y" click 1
deadline=$(($(now_ms) + 10000))
# Its paths are written with "/" escaped.
until grep -q 'orris-hollows.yaml' "$trust_file" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "clicking Trust at $trust_x,$trust_y wrote no trust file"
    sleep 0.1
done
# Off the tiles, so no preview pops up over them.
read -r panel_x panel_y _ _ < <(window_geometry "$panel")
xdotool mousemove $((panel_x + 40)) $((panel_y + 30))
xdotool type --delay 30 "shop"
poll_30s search_text_is "shop" ||
    fail "a search typed after Trust did not reach the search field (the keyboard is on $(probe focused "Orris Hollows"))"
sleep 0.5
screenshot panel-header-after-trust
deadline=$(($(now_ms) + 10000))
until [ "$(clipboard)" = "Check the shop" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "Return did not copy the project's prompt (clipboard: $(clipboard))"
    xdotool key Return
    sleep 0.3
done

xdotool key Escape
poll_30s search_text_is "" || fail "Escape did not clear the search"
# The picker's Bind to Workspace, the first of the two (the card has one too), and its one row.
read -r bind_x bind_y bind_w bind_h _ < <(probe extents frame "push button" | grep -F " Bind to Workspace" | head -n 1)
[ -n "${bind_x:-}" ] || fail "no Bind to Workspace in the panel"
click_at $((bind_x + bind_w / 2)) $((bind_y + bind_h / 2))
menu=""
for _ in $(seq 1 200); do
    for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
        read -r menu_x menu_y menu_w menu_h < <(window_geometry "$id")
        [ "$id" != "$panel" ] && [ "$menu_h" -lt 100 ] && [ "$menu_w" -gt 60 ] && menu=$id && break 2
    done
    sleep 0.05
done
[ -n "$menu" ] || fail "Bind to Workspace opened no menu"
click_at $((menu_x + menu_w / 2)) $((menu_y + menu_h / 2))
tile_is() { tile=$(probe extents frame "push button" | grep -F " Alpha prompt" | head -n 1) && [ -n "$tile" ]; }
poll_30s tile_is || fail "the bound workspace's tile did not show"
read -r tile_x tile_y tile_w tile_h _ <<<"$tile"
xdotool mousemove $((tile_x + tile_w / 2)) $((tile_y + tile_h / 2))
sleep 0.2
xdotool mousemove $((tile_x + tile_w / 2 + 2)) $((tile_y + tile_h / 2 + 2))
preview_shown() { [ "$(probe role "Alpha prompt" 2>/dev/null)" = "tool tip" ]; }
poll_30s preview_shown || fail "resting on the tile showed no preview"
screenshot panel-header-bound-preview
read -r search_x search_y search_w search_h _ < <(probe extents frame text | grep -F " Search prompts" | head -n 1)
xdotool mousemove $((search_x + search_w / 2)) $((search_y + search_h / 2))
poll_30s eval '! preview_shown' || fail "the preview stayed with the pointer on the search field"
screenshot panel-header-bound-preview-gone
echo "PASS"
