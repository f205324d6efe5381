#!/usr/bin/env bash
# The Debian package as its user has it once apt installed it: the menu entry starts
# /usr/bin/orris-hollows, which shows its status item and opens its panel on `--toggle`, and ends
# cleanly on SIGTERM. Under GNOME Shell (with-wayland), the extension the package put under
# /usr/share is the one the shell runs at login, once turned on, and its key opens the panel.
# Run under tests/e2e/with-display or with-wayland, after the package is installed.
#   test_installed_app.sh
set -uo pipefail
source "$(dirname "$0")/../e2e/lib.sh"

app=/usr/bin/orris-hollows
entry=/usr/share/applications/app.orris_hollows.OrrisHollows.desktop
[ -x "$app" ] || fail "$app is not installed"
grep -qx "Exec=$app" "$entry" || fail "the menu entry does not start $app: $(grep '^Exec' "$entry")"

gnome=0
if [ "${ORRIS_E2E_COMPOSITOR:-}" = gnome ]; then
    gnome=1
    source "$(dirname "$0")/../e2e/wayland.sh"
    uuid=$(gnome_extension_uuid)
    info=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Extensions.GetExtensionInfo "$uuid")
    [[ "$info" == *"'state': <1.0>"* ]] ||
        fail "GNOME Shell $(gnome_shell_major) does not run the installed $uuid: $info"
    [[ "$info" == *"'path': <'/usr/share/gnome-shell/extensions/$uuid'>"* ]] ||
        fail "GNOME Shell runs $uuid from elsewhere than the package's folder: $info"
fi

make_home
launch_app "$app"
if [ "$gnome" = 1 ]; then
    # Over the session's native terminal, once the installed extension grabbed the app's key for it.
    poll_10s gnome_app_grabbed || fail "the installed extension grabbed no key for the app"
    wait_has_keys "$ORRIS_E2E_NATIVE_PID" 20 "the session's terminal"
    press_super_shift_p
    wait_mapped "$panel" 10000 || fail "Super+Shift+P did not open the installed app's panel"
else
    run_in_home timeout 20 "$app" --toggle || fail "orris-hollows --toggle ended with status $?"
    wait_mapped "$panel" 10000 || fail "--toggle did not open the installed app's panel"
fi
wait_geometry_settled "$panel"
screenshot "installed-app-$(. /etc/os-release && echo "$VERSION_CODENAME")-${ORRIS_E2E_COMPOSITOR:-x11}"
kill -TERM "$app_pid"
wait_for_exit 10
echo "PASS"
