#!/usr/bin/env bash
# A settings file under 1 MiB whose one value nests 60,000 serialised values deep (QSettings runs
# out of stack on it): the app starts with the other settings of the file (the welcome guide stays
# done), keeps a copy of the file beside it and names it in its log, the hot key opens the panel
# with a banner about it, and the file itself is left byte for byte as it was.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

binary=$1

# describe PATH: kind, inode, size and modification time.
describe() { stat -c '%F %i %s %y' "$1" 2>&1; }

# panel_height: the panel window's height.
panel_height() {
    local height
    read -r _ _ _ height < <(window_geometry "$panel")
    echo "$height"
}

write_prompts() {
    mkdir -p "$app_home/.orris-hollows"
    printf 'prompts:\n  - id: "plain"\n    title: "Plain"\n    text: "Plain text"\n' \
        >"$app_home/.orris-hollows/global.yaml"
}

# The panel's height with the same prompt and a plain settings file.
make_home
write_prompts
launch_app "$binary"
open_panel "$panel"
plain_height=$(panel_height)
xdotool key Escape
wait_unmapped "$panel" 10000 || fail "Escape did not close the panel"
kill -TERM "$app_pid"
wait_for_exit 10
cleanup_app

make_home
write_prompts
# QVariant (type 41) inside QVariant, 60,000 times, around the number 5.
/usr/bin/python3 - "$app_settings" <<'PY' || fail "could not write the settings file"
import sys
level = "\\0\\0\\0)"
with open(sys.argv[1], "a") as settings:
    settings.write("nested=@Variant(" + level * 60000 + "\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
PY
size=$(stat -c %s "$app_settings")
[ "$size" -lt 1048576 ] || fail "the settings file is $size bytes, not under 1 MiB"
cp "$app_settings" "$app_home/settings.ini.expected"
before=$(describe "$app_settings")

launch_app "$binary"
wait_file_matches 'Kept a copy of the settings file' "$app_log" || fail "no kept copy in the log"
copies=("$app_settings".unreadable-*)
[ ${#copies[@]} -eq 1 ] && [ -f "${copies[0]}" ] || fail "no one copy beside the settings file: ${copies[*]}"
copy=${copies[0]}
grep -qF "$(basename "$copy")" "$app_log" || fail "the log does not name the copy $(basename "$copy")"
cmp -s "$copy" "$app_home/settings.ini.expected" || fail "the copy differs from the settings file"

open_panel "$panel"
# The banner about the copy makes the panel taller than the prompt alone.
poll_10s eval '[ "$(panel_height)" -gt "$plain_height" ]' ||
    fail "no banner for the kept copy (panel $(panel_height) high, $plain_height without it)"
screenshot nested-settings-file-panel
xdotool key Escape
wait_unmapped "$panel" 10000 || fail "Escape did not close the panel"
kill -TERM "$app_pid"
wait_for_exit 10

[ "$(describe "$app_settings")" = "$before" ] ||
    fail "the settings file changed: $before -> $(describe "$app_settings")"
cmp -s "$app_settings" "$app_home/settings.ini.expected" || fail "the settings file's content changed"
[ -f "$copy" ] || fail "the copy is gone"
echo "PASS"
