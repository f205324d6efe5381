#!/usr/bin/env bash
# On GNOME Shell without the app's extension, where the desktop's portal offers GlobalShortcuts
# (GNOME 48 and later): the app asks the portal for Super+Shift+P, GNOME asks the user in its "Add
# Keyboard Shortcuts" dialog, the user presses Add with the keyboard, and the key then opens the
# panel. The next start of the app binds it again without asking. The portal then stops and starts
# again while the app runs (an update or a crash of it): meanwhile Settings says where the key is
# heard, and once the portal is back the key works again, without a restart of the app. Skipped
# where the portal offers no GlobalShortcuts (Debian 12's).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wayland.sh"

[ "${ORRIS_E2E_COMPOSITOR:-}" = gnome ] && [ -n "${ORRIS_E2E_GNOME_KEYS:-}" ] ||
    fail "not a GNOME Shell session of with-wayland"
app=$1
if ! gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.GlobalShortcuts version >/dev/null 2>&1; then
    echo "SKIP: the desktop's portal offers no GlobalShortcuts here"
    exit 77
fi

# The portal asks GNOME about an app by its desktop entry, as an install leaves it.
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Orris Hollows\nExec=%s\nStartupWMClass=Orris Hollows\n' "$app" \
    >"$XDG_DATA_HOME/applications/app.orris_hollows.OrrisHollows.desktop"

# dialog_has_keys: the window with the keys is the dialog, which GNOME's portal has GNOME Settings'
# provider of global shortcuts show (a client the shell starts itself, so it carries the shell's
# process id: it is known by its class).
dialog_has_keys() { gnome_windows | grep -q '^[0-9]* org\.gnome\.Settings\.GlobalShortcutsProvider .*(keys)$'; }
dialog_gone() { ! dialog_has_keys; }
# open_with_hot_key LABEL: Super+Shift+P on the seat opens the panel, pressed again while the app may
# still be waiting for the desktop's answer (a press then does nothing) until the panel shows.
open_with_hot_key() {
    local deadline=$(($(now_ms) + 20000))
    until is_mapped "$panel"; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "Super+Shift+P did not open the panel ($1): $(grep -i portal "$app_log")"
        press_super_shift_p
        wait_mapped "$panel" 2000 && break
    done
    wait_geometry_settled "$panel"
    screenshot "wayland-gnome-portal-$1"
    escape_panel_away
}

# dialog_in_front: the dialog has the keys; GNOME Shell's overview, which the shell may open at the
# end of its start (no window has the keys there), is left with Escape as a user would.
escaped=0
dialog_in_front() {
    dialog_has_keys && return 0
    if [ "$(now_ms)" -ge "$escaped" ] && gnome_overview_active; then
        gnome_keys 1
        escaped=$(($(now_ms) + 1000))
    fi
    return 1
}

make_home
launch_app "$app"
poll_for 30 dialog_in_front ||
    fail "GNOME's dialog to add the shortcut never had the keys (overview \
$(gnome_overview_active && echo open || echo closed); windows:
$(gnome_windows)
processes: $(pgrep -a 'xdg-desktop-por|gnome-control-c'))"
# "Add" is the dialog's last button: Shift+Tab from the first control, then Return presses it.
gnome_keys "42 15"
gnome_keys 28
poll_10s dialog_gone || fail "the dialog stayed after Add"
open_with_hot_key 1-after-add

# The next start: GNOME remembers the app's shortcut and binds it at once. (Settings is read below
# as a screen reader reads it.)
kill -TERM "$app_pid"
wait_for_exit 10
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
launch_app "$app"
open_with_hot_key 2-next-start
dialog_has_keys && fail "GNOME asked again at the next start"

# Settings, opened from the panel with Ctrl+, before the portal goes: any program that starts
# meanwhile may start the portal again (Qt's GNOME theme asks it for the desktop's settings).
app_has_keys() { [ "$(focused_pid)" = "$app_pid" ]; }
press_super_shift_p
wait_mapped "$panel" 10000 || fail "Super+Shift+P did not open the panel before the portal went"
wait_geometry_settled "$panel"
poll_10s app_has_keys || fail "the panel did not take the keys: process $(focused_pid) has them"
xdotool key --clearmodifiers ctrl+comma
settings=$(wait_for_window --onlyvisible --name '^Orris Hollows Settings$') || exit 1
if ! wait_unmapped "$panel" 2000; then
    run_in_home timeout 20 "$app" --toggle >>"$app_log" 2>&1 || fail "orris-hollows --toggle ended with status $?"
    wait_unmapped "$panel" 10000 || fail "--toggle did not close the panel"
fi
wait_geometry_settled "$settings"
# The Shortcuts page, for the pictures: the fourth row of the categories, which have the keys.
xdotool key --clearmodifiers Down Down Down
# status_says TEXT: the hot key's status line of the Shortcuts page reads TEXT.
status_says() { probe find "Orris Hollows Settings" label "$1" >/dev/null 2>&1; }
active="Global shortcut Super+Shift+P is active."
poll_30s status_says "$active" || fail "Settings did not say that the key is active before the portal went"

# The portal leaves the bus while the app runs, as an update or a crash of it does. Meanwhile
# Settings says where the key is heard now: over X11 windows, through the one way left.
bus() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method "org.freedesktop.DBus.$1" "${@:2}"
}
portal_gone() { ! bus NameHasOwner org.freedesktop.portal.Desktop | grep -q true; }
portal_pid=$(bus GetConnectionUnixProcessID org.freedesktop.portal.Desktop | grep -o '[0-9]\+' | tail -n 1)
[ -n "$portal_pid" ] || fail "no process serves the desktop's portal"
kill "$portal_pid"
poll_10s portal_gone || fail "the desktop's portal did not leave the bus"
x11_only="Global shortcut Super+Shift+P works only while an X11 app is in front. To open the panel from any window, bind “orris-hollows --toggle” to a key in this desktop's keyboard settings."
poll_30s status_says "$x11_only" ||
    fail "Settings did not say that the key is heard over X11 windows alone while the portal was gone: $(grep -i portal "$app_log")"
portal_gone || fail "the desktop's portal started again before the test started it"
screenshot wayland-gnome-portal-3-portal-gone

# The portal starts again, as the next program that calls it starts it: the key is bound there once
# more, without a dialog, and Settings says so.
gdbus call --session --timeout 60 --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.DBus.Peer.Ping >/dev/null || fail "the desktop's portal did not start again"
poll_30s status_says "$active" ||
    fail "Settings did not say that the key is active once the portal was back: $(grep -i portal "$app_log")"
screenshot wayland-gnome-portal-4-portal-back
xdotool key --clearmodifiers ctrl+w
wait_unmapped "$settings" 10000 || fail "Ctrl+W did not close the settings window"
open_with_hot_key 5-portal-back
dialog_has_keys && fail "GNOME asked again after its portal came back"
echo "PASS"
