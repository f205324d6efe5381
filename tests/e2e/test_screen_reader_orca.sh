#!/usr/bin/env bash
# What the Orca screen reader says, run on the private session bus: Orca writes what it would speak
# to its debug file ("SPEECH OUTPUT:" lines), no synthesizer needed. With the keyboard in the
# search field, Right names the newly chosen tile; a search is told by how many prompts it left; a
# copy through the variable form, and a plain copy, are told as notifications naming the prompt,
# after the focus is back in the search field.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

make_home
mkdir -p "$app_home/.orris-hollows"
{
    echo "prompts:"
    for i in 1 2 3; do
        printf '  - id: "p%s"\n    title: "Prompt %s"\n    text: "Text %s"\n' "$i" "$i" "$i"
    done
    printf '  - id: "p4"\n    title: "Greeting"\n    text: "Hello {{name|friend}} in {{place|here}}"\n'
} >"$app_home/.orris-hollows/global.yaml"

source "$(dirname "$0")/orca.sh"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_app "$1"
line=$(mark)
xdotool key super+shift+p
wait_mapped "$panel" 10000 || fail "the hot key did not open the panel"
spoken_after "$line" "'Orris Hollows frame.'" || fail "Orca did not name the panel's window:
$(said)"
spoken_after "$line" "'Search prompts text.'" || fail "Orca did not announce the search field:
$(said)"
# The first tile is chosen a moment after the panel opens; Right moves from it. Orca logs the
# event it hears (read there: another client of the accessibility bus would slow Orca's keys).
for _ in $(seq 1 200); do
    tail -n +"$((line + 1))" "$speech" |
        grep -qF "object:state-changed:selected for [push button | Prompt 1, Shortcut Ctrl+1] in [application | Orris Hollows] (1," &&
        break
    sleep 0.1
done

line=$(mark)
xdotool key Right
spoken_after "$line" "'Prompt 2, Shortcut Ctrl+2 push button.'" || fail "Orca did not name the second tile after Right:
$(said)"

# A search is told by how many prompts it left once the typing rests, and so is its clearing.
line=$(mark)
xdotool type --delay 250 "G"
spoken_after "$line" "'notification 1 prompt.'" || fail "Orca did not say how many prompts the search left:
$(said)"
screenshot screen-reader-0-search-count
line=$(mark)
xdotool key Escape
spoken_after "$line" "'notification 4 prompts.'" || fail "Orca did not say how many prompts the cleared search shows:
$(said)"

# The form: Return copies, and the copy is told once the focus is back in the search field.
line=$(mark)
xdotool key ctrl+4
spoken_after "$line" "'Fill in the variables dialog" || fail "Orca did not announce the form:
$(said)"
# Its values have defaults: Return copies at once. (Typed text is left out: with a screen
# reader, Qt hands each key to the accessibility bus first, which is slow to answer on a loaded
# machine, and a quick run of keys may lose some.)
line=$(mark)
xdotool key Return
wait_clipboard "Hello friend in here" || fail "the form did not copy: $(clipboard)"
spoken_after "$line" "'notification Copied.'" || fail "Orca did not tell the form's copy:
$(said)"
spoken_after "$line" "'Greeting.'" || fail "Orca did not name the copied prompt:
$(said)"
screenshot screen-reader-1-form-copied

# A plain copy by its shortcut is told too. From the form's notice on, Orca says nothing but the
# notices and the keys: the search field's announcement came before the notice, not over it.
form_copy=$line
line=$(mark)
xdotool key ctrl+1
wait_clipboard "Text 1" || fail "Ctrl+1 did not copy"
spoken_after "$line" "'Prompt 1.'" || fail "Orca did not tell the copy of Prompt 1:
$(said)"
after=$(tail -n +"$((form_copy + 1))" "$speech" | grep "SPEECH OUTPUT: " |
    sed -n "/SPEECH OUTPUT: 'notification Copied.'/,\$p" | grep -vF -e "'Greeting.'" -e "'notification Copied.'" -e "'Prompt 1.'" |
    grep -v "SPEECH OUTPUT: '[^']* '" || true)
[ -z "$after" ] || fail "Orca spoke over the copy's notice:
$after"
echo "PASS"
