# Helpers for the end-to-end scripts that run under with-wayland; source it after lib.sh. X11
# tools (xdotool, xwininfo, xprop) reach the app's windows on Xwayland's DISPLAY; these helpers do
# what only the compositor can: put a window in front, take a picture of the whole screen.

wayland_helpers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/helpers"

# screenshot NAME: saves the screen (the compositor's picture, Wayland windows included) as
# NAME.png in $ORRIS_SCREENSHOT_DIR.
screenshot() {
    [ -n "${ORRIS_SCREENSHOT_DIR:-}" ] || return 0
    mkdir -p "$ORRIS_SCREENSHOT_DIR"
    local file="$ORRIS_SCREENSHOT_DIR/$1.png"
    case "$ORRIS_E2E_COMPOSITOR" in
        sway | labwc) grim "$file" ;;
        kwin | gnome) python3 "$wayland_helpers/wayland_screenshot.py" "$ORRIS_E2E_COMPOSITOR" "$file" ;;
    esac && return 0
    # KWin 6 takes screenshots only when it draws with OpenGL, which a machine without a render
    # device does not give it, and GNOME Shell 49 and later take them for their own tools alone:
    # there the picture is of the app's panel (or its capsule), as Xwayland has it.
    local window
    for window in "${panel:-}" "${capsule:-}"; do
        if [ -n "$window" ] && is_mapped "$window" && import -window "$window" "$file" 2>/dev/null; then
            echo "note: screenshot $1 shows the app's window alone" >&2
            return 0
        fi
    done
    echo "note: no screenshot $1" >&2
}

# active_x_window: prints Xwayland's active window in hex ("0x0" when a Wayland window, or none,
# is in front: Xwayland knows nothing of those). GNOME Shell 48 and later name their own focus
# holder then (a 1x1 window of no application, without a class): that is none too.
active_x_window() {
    local window
    window=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null |
        awk '/window id/ {sub(/,$/, "", $5); print $5; found = 1} END {if (!found) print "0x0"}')
    if [ "$window" != 0x0 ] && ! xprop -id "$window" WM_CLASS 2>/dev/null | grep -q '='; then
        window=0x0
    fi
    echo "$window"
}

# start_xterm TITLE: an xterm on Xwayland titled TITLE (as a shell shows its folder, "user@host:
# ~/shop"), living until the script ends; sets xterm_pid, xterm_title and xterm_window. Not put in
# front.
start_xterm() {
    HOME="${app_home:-$HOME}" xterm -T "$1" -e sleep 600 &
    xterm_pid=$!
    xterm_title=$1
    extra_pids+=("$xterm_pid")
    xterm_window=$(wait_for_window --name "^$1\$") || exit 1
}

# kwin_activate PID: has KWin make the window of that process the active one, through a script
# loaded over D-Bus (as a user's click would; KWin lets its scripts do that much); sets
# kwin_script, the script's name for kwin_unload once its work shows (a script runs on the next
# turn of KWin's event loop).
kwin_activate() {
    local file
    kwin_script="orris-e2e-activate-$1-$RANDOM"
    file=$(mktemp --suffix=.js)
    cat >"$file" <<JS
// KWin 6 names windows what KWin 5 called clients.
var clients = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < clients.length; ++i) {
    if (clients[i].pid == $1) {
        if (workspace.activeWindow !== undefined) {
            workspace.activeWindow = clients[i];
        } else {
            workspace.activeClient = clients[i];
        }
    }
}
JS
    gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.loadScript \
        "$file" "$kwin_script" >/dev/null || fail "KWin did not load the focus script"
    gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.start \
        >/dev/null || fail "KWin did not start the focus script"
}
kwin_unload() {
    gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.unloadScript \
        "$kwin_script" >/dev/null 2>&1
}

# focus_xterm: puts the xterm (start_xterm) in front and waits until Xwayland says it is active.
# The request is repeated every half second: a compositor ignores one for a window it has not
# taken in yet.
focus_xterm() {
    wait_mapped "$xterm_window" 10000 || fail "the xterm was not mapped"
    local deadline=$(($(now_ms) + 10000)) wanted retry
    wanted=$(printf '0x%x' "$xterm_window")
    while [ "$(active_x_window)" != "$wanted" ]; do
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "the xterm did not come to the front (active X window: $(active_x_window))"
        case "$ORRIS_E2E_COMPOSITOR" in
            sway) swaymsg "[pid=$xterm_pid] focus" >/dev/null ;;
            # labwc does not always take Xwayland's activation request for a window it has just
            # mapped; a task bar's click (the foreign toplevel protocol) it takes.
            labwc)
                xdotool windowactivate "$xterm_window" 2>/dev/null
                wlrctl toplevel focus "title:$xterm_title" 2>/dev/null
                ;;
            kwin) kwin_activate "$xterm_pid" ;;
            # Mutter takes a pager's activation request (xdotool's) as the user's.
            gnome) xdotool windowactivate "$xterm_window" 2>/dev/null ;;
        esac
        retry=$(($(now_ms) + 500))
        while [ "$(active_x_window)" != "$wanted" ] && [ "$(now_ms)" -lt "$retry" ]; do
            sleep 0.05
        done
        [ "$ORRIS_E2E_COMPOSITOR" = kwin ] && kwin_unload
    done
    return 0
}

# wait_focus_settled: waits until the active X window has stayed the same for half a second (a
# window that just closed hands the focus on a moment later); at most 5 s.
wait_focus_settled() {
    local deadline=$(($(now_ms) + 5000)) last current since
    last=$(active_x_window)
    since=$(now_ms)
    while [ $(($(now_ms) - since)) -lt 500 ] && [ "$(now_ms)" -lt "$deadline" ]; do
        sleep 0.05
        current=$(active_x_window)
        if [ "$current" != "$last" ]; then
            last=$current
            since=$(now_ms)
        fi
    done
}

# focus_native: puts the native Wayland terminal in front and waits until no X window is active,
# and stays so. GNOME Shell lets an ordinary client raise no other's window: there, Alt+Tab on
# the seat's keyboard switches to the application used before (a terminal, the script's own
# under GNOME Shell: the app's windows are left out of the switcher). The request is repeated every second; Alt+Tab flips between two
# applications, so a second one while a busy shell still switches would flip back: it waits longer.
focus_native() {
    wait_focus_settled
    local deadline=$(($(now_ms) + 20000)) retry interval=1000
    [ "$ORRIS_E2E_COMPOSITOR" = gnome ] && interval=6000
    while :; do
        case "$ORRIS_E2E_COMPOSITOR" in
            sway) swaymsg "[pid=$ORRIS_E2E_NATIVE_PID] focus" >/dev/null ;;
            # The foreign toplevel protocol's activation, as a task bar's click asks for it.
            labwc) wlrctl toplevel focus "title:$ORRIS_E2E_NATIVE_TITLE" ;;
            kwin) kwin_activate "$ORRIS_E2E_NATIVE_PID" ;;
            gnome)
                timeout 5 sh -c 'echo "56 15" >"$1"' sh "$ORRIS_E2E_GNOME_KEYS" ||
                    fail "the session's keyboard took no Alt+Tab"
                ;;
        esac
        retry=$(($(now_ms) + interval))
        while [ "$(active_x_window)" != 0x0 ] && [ "$(now_ms)" -lt "$retry" ]; do
            sleep 0.05
        done
        [ "$ORRIS_E2E_COMPOSITOR" = kwin ] && kwin_unload
        if [ "$(active_x_window)" = 0x0 ]; then
            wait_focus_settled
            [ "$(active_x_window)" = 0x0 ] && break
        fi
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "the native terminal did not come to the front (active X window: $(active_x_window))"
    done
    if [ "$ORRIS_E2E_COMPOSITOR" = sway ]; then
        local focused
        focused=$(swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("focused"):
        print(node.get("pid"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))')
        [ "$focused" = "$ORRIS_E2E_NATIVE_PID" ] || fail "sway focused process $focused, not the native terminal"
    fi
    return 0
}

# press_super_shift_p: presses Super+Shift+P on the session's seat, as the user's keyboard would
# (at the compositor, not through X11), so that whatever window is in front could receive it.
press_super_shift_p() {
    case "$ORRIS_E2E_COMPOSITOR" in
        sway | labwc) wtype -M logo -M shift p -m shift -m logo ;;
        kwin) kwin_keys 125 42 25 ;;
        gnome) gnome_keys "125 42 25" ;;
        *) fail "no way to press keys on the seat of $ORRIS_E2E_COMPOSITOR yet" ;;
    esac
}

# status_items: the items registered with the session's StatusNotifierWatcher (swaybar's), one a
# line ("service/path" or "service").
status_items() {
    gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems \
        2>/dev/null | grep -o "'[^']*'" | tr -d "'"
}
has_item() { [ -n "$(status_items)" ]; }
# find_status_item: waits for the app's item to be registered with the watcher; sets item, and
# service and path, the bus name and object its D-Bus calls go to.
find_status_item() {
    poll_10s has_item || fail "no StatusNotifierItem registered with swaybar's watcher"
    item=$(status_items | head -n 1)
    service=${item%%/*}
    path=/${item#*/}
    [ "$item" = "$service" ] && path=/StatusNotifierItem
}

# process_ended PID: the process is gone, or a zombie nobody reaped.
process_ended() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    [ "$(cut -d' ' -f1 <<<"${stat##*) }")" = Z ]
}

# crash_app: ends the app with SIGKILL, as a crash would, and waits until the keeper it forked
# (on sway and KWin) has ended too, having taken back what the app held in the desktop.
crash_app() {
    local keeper
    keeper=$(pgrep -x -P "$app_pid" orris-keeper) || fail "the app has no keeper of what it holds in the desktop"
    kill -KILL "$app_pid"
    wait "$app_pid" 2>/dev/null
    app_pid=""
    poll_30s process_ended "$keeper" || fail "the keeper ($keeper) still runs 30 s after the app was killed"
}

# press_escape: presses Escape on the session's seat.
press_escape() {
    case "$ORRIS_E2E_COMPOSITOR" in
        sway | labwc) wtype -k Escape ;;
        kwin) kwin_keys 1 ;;
        gnome) gnome_keys 1 ;;
        *) fail "no way to press keys on the seat of $ORRIS_E2E_COMPOSITOR yet" ;;
    esac
}

# escape_panel_away: Escape on the seat until the panel is gone (the first one may close the
# detection details).
escape_panel_away() {
    local attempt
    for attempt in 1 2 3 4; do
        press_escape
        wait_unmapped "$panel" 700 && return 0
    done
    fail "Escape did not close the panel"
}

# press_in_app KEY: presses the key (an xdotool name: Escape, Return) in the app's window that has
# the keys, an Xwayland window, so through X11; on KWin on its seat, where KWin 6.7's Xwayland hands
# XTEST's keys to KWin's emulated input, which drops them (a keyboard's keys arrive). Under sway and
# labwc (wlroots), wtype's keys reach Xwayland's clients in a keymap of its own, which then holds
# only the keys it typed: with no Escape in it, xdotool maps Escape to a spare key for the moment
# of the press, and a client that reads the keymap after it was put back (Qt, a moment late) sees
# a key with no symbol. A full keymap is loaded first.
press_in_app() {
    case "$ORRIS_E2E_COMPOSITOR" in
        kwin)
            case "$1" in
                Escape) kwin_keys 1 ;;
                Return) kwin_keys 28 ;;
                *) fail "press_in_app under KWin knows Escape and Return, not $1" ;;
            esac
            return
            ;;
        sway | labwc) setxkbmap -layout us || fail "setxkbmap could not load a keymap into Xwayland" ;;
    esac
    xdotool key "$1"
}
# wait_seat_took_copy TEXT: on sway and labwc, waits until the seat's clipboard holds TEXT. Their
# Xwayland bridge takes an X client's copy only while an X window has the keys, so a panel closed
# a moment after the copy (far sooner than a user closes it) could leave the seat without it.
wait_seat_took_copy() {
    case "$ORRIS_E2E_COMPOSITOR" in
        sway | labwc)
            poll_10s native_paste_is "$1" || fail "the seat did not take the copy while the panel was open:
$(timeout 5 wl-paste --no-newline 2>&1 | od -c | head -n 20)"
            ;;
    esac
    return 0
}
press_escape_in_app() { press_in_app Escape; }
press_return_in_app() { press_in_app Return; }

# copy_with_return TEXT: Return in the open panel copies its selected prompt, whose text is TEXT
# (the X clipboard holds it); Escape closes the panel, and a native Wayland client reads exactly
# TEXT (expect_native_paste).
copy_with_return() {
    press_return_in_app
    wait_clipboard "$1" || fail "Return did not copy '$1' (X clipboard: $(clipboard | head -c 80))"
    wait_seat_took_copy "$1"
    local attempt
    for attempt in 1 2 3; do
        press_escape_in_app
        wait_unmapped "$panel" 1000 && break
    done
    ! is_mapped "$panel" || fail "Escape did not close the panel after the copy"
    expect_native_paste "$1"
    # What the terminal pasted is no key the hot key let through.
    [ "$ORRIS_E2E_COMPOSITOR" != gnome ] || : >"$shell_typed"
}

# type_on_seat TEXT: types the text on the session's seat into the window that has the keys.
type_on_seat() {
    case "$ORRIS_E2E_COMPOSITOR" in
        sway | labwc) wtype "$1" ;;
        kwin)
            local character i
            for ((i = 0; i < ${#1}; i++)); do
                character=${1:i:1}
                case "$character" in
                    [a-z]) kwin_keys "$(kwin_letter_code "$character")" ;;
                    *) fail "type_on_seat under KWin types lower-case letters only, not '$character'" ;;
                esac
            done
            ;;
        gnome) gnome_keys "$(gnome_key_codes "$1")" ;;
        *) fail "no way to type on the seat of $ORRIS_E2E_COMPOSITOR yet" ;;
    esac
}

# focused_pid: prints the process of the window that has the keys, as the compositor says.
focused_pid() {
    case "$ORRIS_E2E_COMPOSITOR" in
        sway)
            swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node):
    if node.get("focused"):
        print(node.get("pid"))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))'
            ;;
        kwin) kwin_active_pid ;;
        # The foreign toplevel protocol names no process: an X11 window in front tells its own;
        # of the native ones, the terminals of the session and of the test are known by title.
        labwc)
            local window
            window=$(active_x_window)
            if [ "$window" != 0x0 ]; then
                xprop -id "$window" _NET_WM_PID | sed -n 's/.* = //p'
            elif [ -n "${shell_terminal_title:-}" ] && wlrctl toplevel find "title:$shell_terminal_title" state:focused; then
                echo "$shell_terminal_pid"
            elif wlrctl toplevel find "title:$ORRIS_E2E_NATIVE_TITLE" state:focused; then
                echo "$ORRIS_E2E_NATIVE_PID"
            else
                echo 0
            fi
            ;;
        # The tests' probe in the shell (with-wayland); the Orris Hollows extension tells the app alone.
        gnome)
            gdbus call --session --dest org.gnome.Shell --object-path /app/orris_hollows/E2EProbe \
                --method app.orris_hollows.E2EProbe.FocusedPid 2>/dev/null |
                sed -n 's/^(int64 \([0-9]*\),)$/\1/p'
            ;;
        *) fail "no way to ask $ORRIS_E2E_COMPOSITOR which window has the keys yet" ;;
    esac
}

# expect_native_paste TEXT: a native Wayland client reads exactly TEXT from the clipboard, or the
# script fails. wl-paste reads it through a surface of its own that must take the keyboard focus,
# which GNOME Shell 45 and later give no new window unasked: there the shell terminal
# (start_shell_terminal), which must have the keys, pastes it with Ctrl+Shift+V as a user would,
# and its typed file must hold it (the terminal sends a newline as a return, which the tty turns
# back into a newline).
native_paste_is() {
    local got
    if [ "$ORRIS_E2E_COMPOSITOR" = gnome ]; then
        got=$(od -An -tx1 "$shell_typed")
    else
        got=$(timeout 5 wl-paste --no-newline 2>/dev/null | od -An -tx1)
    fi
    [ "$got" = "$(printf '%s' "$1" | od -An -tx1)" ]
}
expect_native_paste() {
    if [ "$ORRIS_E2E_COMPOSITOR" = gnome ]; then
        [ -n "${shell_typed:-}" ] || fail "expect_native_paste on GNOME Shell needs the shell terminal"
        poll_10s test "$(focused_pid)" = "$shell_terminal_pid" ||
            fail "the shell terminal does not have the keys to paste: $(focused_pid)"
        : >"$shell_typed"
        gnome_keys "29 42 47"
    fi
    poll_10s native_paste_is "$1" && return 0
    if [ "$ORRIS_E2E_COMPOSITOR" = gnome ]; then
        fail "the terminal pasted something else than the copied text:
$(od -c "$shell_typed" | head -n 20)
X clipboard: $(clipboard | head -c 80)"
    fi
    fail "wl-paste did not read the copied text:
$(timeout 5 wl-paste --no-newline 2>&1 | od -c | head -n 20)
X clipboard: $(clipboard | head -c 80); X focus: $(xdotool getwindowfocus 2>&1 | head -n 1)"
}

# gnome_extension_uuid: the uuid of the extension copy made for the running GNOME Shell, the one
# its user turns on: the legacy copy for 43 and 44, the module copy for 45 and later.
# gnome_other_extension_uuid: the other copy, which that shell refuses as out of date.
gnome_shell_major() { gnome-shell --version | sed -n 's/^GNOME Shell \([0-9]*\).*/\1/p'; }
gnome_extension_uuid() {
    if [ "$(gnome_shell_major)" -lt 45 ]; then
        echo orris-hollows-legacy@orris-hollows.app
    else
        echo orris-hollows@orris-hollows.app
    fi
}
gnome_other_extension_uuid() {
    if [ "$(gnome_shell_major)" -lt 45 ]; then
        echo orris-hollows@orris-hollows.app
    else
        echo orris-hollows-legacy@orris-hollows.app
    fi
}

# gnome_keys LINES: each line a list of Linux key codes, pressed in order and released in reverse
# on GNOME Shell's seat (with-wayland's remote-desktop keyboard).
gnome_keys() {
    timeout 5 sh -c 'printf "%s\n" "$2" >"$1"' sh "$ORRIS_E2E_GNOME_KEYS" "$1" ||
        fail "GNOME Shell's seat took no keys"
}

# gnome_key_codes TEXT: the Linux key codes of TEXT's lower-case letters, digits and blanks, one
# key a line (a US keyboard).
gnome_key_codes() {
    local keys i char row
    local -A codes=([" "]=57 [0]=11)
    for i in 1 2 3 4 5 6 7 8 9; do codes[$i]=$((i + 1)); done
    for row in "16 qwertyuiop" "30 asdfghjkl" "44 zxcvbnm"; do
        keys=${row#* }
        for ((i = 0; i < ${#keys}; i++)); do codes[${keys:i:1}]=$((${row%% *} + i)); done
    done
    for ((i = 0; i < ${#1}; i++)); do
        char=${1:i:1}
        [ -n "${codes[$char]:-}" ] || fail "no key code for '$char'"
        echo "${codes[$char]}"
    done
}

# wait_has_keys PID SECONDS WHAT [LOG]: waits until process PID's window has the keys, and fails
# after SECONDS, naming it WHAT (with LOG's lines). GNOME Shell may open its overview at the end of
# its start, after the session was ready: no window has the keys there, a new one included. Escape
# leaves it, as a user would.
wait_has_keys() {
    local deadline=$(($(now_ms) + $2 * 1000)) escaped=0
    until [ "$(focused_pid)" = "$1" ]; do
        [ "$(now_ms)" -lt "$deadline" ] ||
            fail "$3 did not have the keys: $(focus_described)${4:+$'\n'$(cat "$4")}"
        if [ "$ORRIS_E2E_COMPOSITOR" = gnome ] && [ "$(now_ms)" -ge "$escaped" ] && gnome_overview_active; then
            gnome_keys 1
            escaped=$(($(now_ms) + 1000))
        fi
        sleep 0.05
    done
}

# start_shell_terminal FOLDER: a native Wayland terminal whose shell sits in FOLDER (under the
# app's home, "~/shop") and shows "user@host: FOLDER" in its title, as Debian's bash prompt does;
# sets shell_terminal_pid and shell_terminal_title. `shell_cd FOLDER` moves it; what is typed
# into it is kept in $app_home/typed (its input is read a key at a time). Started on top, with the
# keys, once the session's own terminal has them: that one's shell runs before its window maps, and
# a window that maps later takes the keys from the one started here.
start_shell_terminal() {
    [ -z "${ORRIS_E2E_NATIVE_PID:-}" ] ||
        wait_has_keys "$ORRIS_E2E_NATIVE_PID" 20 "the session's terminal (process $ORRIS_E2E_NATIVE_PID)"
    shell_moves="$app_home/moves"
    shell_typed="$app_home/typed"
    mkfifo "$shell_moves"
    : >"$shell_typed"
    cat >"$app_home/shell" <<'SHELL'
#!/bin/sh
# The prompt's title after each move; the terminal's keys go to a file, one at a time.
exec 3<>"$1"
(while read -r folder <&3; do printf '\033]2;user@host: %s\007' "$folder" >/dev/tty; done) &
printf '\033]2;user@host: %s\007' "$3"
stty -icanon -echo min 1
exec cat >>"$2"
SHELL
    chmod +x "$app_home/shell"
    case "$ORRIS_E2E_COMPOSITOR" in
        kwin)
            # foot does not run on KWin's virtual output; weston-terminal takes a shell without
            # arguments, so they are written into one of its own.
            printf '#!/bin/sh\nexec "%s" "%s" "%s" "%s"\n' "$app_home/shell" "$shell_moves" "$shell_typed" "$1" \
                >"$app_home/shell-here"
            chmod +x "$app_home/shell-here"
            HOME="$app_home" weston-terminal --shell="$app_home/shell-here" >"$app_home/terminal.log" 2>&1 &
            ;;
        *)
            HOME="$app_home" foot --title "user@host: $1" "$app_home/shell" "$shell_moves" "$shell_typed" "$1" \
                >"$app_home/terminal.log" 2>&1 &
            ;;
    esac
    shell_terminal_pid=$!
    shell_terminal_title="user@host: $1"
    extra_pids+=("$shell_terminal_pid")
    wait_has_keys "$shell_terminal_pid" 10 "the shell's terminal" "$app_home/terminal.log"
    # An Escape the overview let through is not the test's typing.
    : >"$shell_typed"
}
# gnome_windows: GNOME Shell's windows, a line each ("PID CLASS "TITLE"", and "(keys)" on the one
# that has them), as the tests' probe tells them.
gnome_windows() {
    gdbus call --session --dest org.gnome.Shell --object-path /app/orris_hollows/E2EProbe \
        --method app.orris_hollows.E2EProbe.Windows 2>&1 | sed -e "s/^('//" -e "s/',)\$//" -e 's/\\n/\n/g'
}
# gnome_app_grabbed: the Orris Hollows extension's bridge holds a key for the app (the owner of its
# bus name): its hot key, once its request got through.
gnome_app_grabbed() {
    local owner grabs
    owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetNameOwner app.orris_hollows.OrrisHollows 2>/dev/null) &&
        [[ "$owner" =~ ^\(\'(:[0-9.]+)\',\)$ ]] &&
        grabs=$(gdbus call --session --dest org.gnome.Shell --object-path /app/orris_hollows/E2EProbe \
            --method app.orris_hollows.E2EProbe.BridgeGrabs "'${BASH_REMATCH[1]}'" 2>/dev/null) &&
        [[ "$grabs" =~ ^\(([0-9]+),\)$ ]] && [ "${BASH_REMATCH[1]}" -gt 0 ]
}
# gnome_overview_active: GNOME Shell shows its overview.
gnome_overview_active() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>/dev/null | grep -q true
}
shell_cd() {
    echo "$1" >"$shell_moves"
    shell_terminal_title="user@host: $1"
}

# make_context_home FOLDER NAME FOLDER NAME: a fresh home in which the folder of the terminal in
# front decides the workspace (matching by folder on, the first-run tips done), with a workspace
# NAME for each FOLDER (add_folder_workspace); the app started next speaks AT-SPI, which
# expect_panel_context reads.
make_context_home() {
    make_home
    set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
    set_setting OrrisHollows.firstRunTipsDismissed.v1 true
    add_folder_workspace "$1" "$2"
    add_folder_workspace "$3" "$4"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# add_folder_workspace FOLDER NAME: a workspace NAME for the folder (under the app's home) with one
# prompt, "NAME prompt".
add_folder_workspace() {
    mkdir -p "$app_home/.orris-hollows/workspaces" "$app_home/$1"
    cat >"$app_home/.orris-hollows/workspaces/$2.yaml" <<YAML
workspace:
  name: "$2"
  match_paths:
    - "$app_home/$1"

prompts:
  - id: "$2"
    title: "$2 prompt"
    text: "$2 text"
YAML
}

# expect_panel_context FOLDER WORKSPACE OTHER: the open panel names the terminal and the folder in
# its header and detection details (read through AT-SPI, as a screen reader does) and shows the
# workspace's prompt, not OTHER's; waits up to 10 s for them. Prints the details' rows.
expect_panel_context() {
    local view deadline=$(($(now_ms) + 10000))
    while :; do
        view=$(PANEL_WINDOW="$panel" /usr/bin/python3 "$wayland_helpers/panel_details.py" details 2>&1) ||
            fail "could not read the panel: $view"
        # A tile's name may go on with its shortcut ("Shop prompt, Shortcut Ctrl+1").
        if grep -q "^button|$2 prompt\(,\|\$\)" <<<"$view" && grep -qx "row|Folder: $1" <<<"$view"; then
            break
        fi
        [ "$(now_ms)" -lt "$deadline" ] || fail "the panel does not show the terminal in $1:
$view"
        sleep 0.3
    done
    grep -qx "row|App: Terminal" <<<"$view" || fail "the details do not name the terminal:
$view"
    grep -q "^label|Terminal" <<<"$view" || fail "the header does not name the terminal:
$view"
    grep -q "^button|$3 prompt" <<<"$view" && fail "the panel also shows the $3 workspace:
$view"
    echo "$1: $(echo "$view" | grep '^row|' | cut -d'|' -f2 | tr '\n' ';')"
}

# kwin_keys KEYCODE...: types a key combination on KWin's seat, as a keyboard would (Linux key
# codes: 125 42 25 is Super+Shift+P, 1 Escape), through the session's fake-input keyboard that
# with-wayland started; returns once it is typed.
kwin_keys() {
    [ -p "${ORRIS_E2E_KWIN_KEYS:-}" ] ||
        fail "no keyboard for KWin's seat (ORRIS_E2E_KWIN_FAKE_INPUT; script/deps test installs what it needs)"
    local before deadline=$(($(now_ms) + 10000))
    before=$(grep -c typed "$ORRIS_E2E_KWIN_KEYS_LOG")
    timeout 5 sh -c 'echo "$2" >"$1"' sh "$ORRIS_E2E_KWIN_KEYS" "$*" || fail "KWin's seat took no keys"
    until [ "$(grep -c typed "$ORRIS_E2E_KWIN_KEYS_LOG")" -gt "$before" ]; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "the keys $* were not typed: $(tail -n 3 "$ORRIS_E2E_KWIN_KEYS_LOG")"
        sleep 0.02
    done
}

# kwin_letter_code LETTER: the Linux key code of a lower-case letter on a US keyboard.
kwin_letter_code() {
    local rows=("qwertyuiop 16" "asdfghjkl 30" "zxcvbnm 44") row letters prefix
    for row in "${rows[@]}"; do
        letters=${row% *}
        prefix=${letters%%"$1"*}
        if [ "$prefix" != "$letters" ]; then
            echo $((${row#* } + ${#prefix}))
            return 0
        fi
    done
    return 1
}

# kwin_print EXPRESSION: prints what a JavaScript expression gives in a script KWin runs once,
# through KWin's log. There w holds the active window (or null), windows() lists them all, and
# about(window) names a window's kind (String: KWin's class, an InternalWindow of its own, an
# X11Window or a Wayland one), caption, class and process.
kwin_print() {
    local file token line log="$ORRIS_E2E_SESSION_DIR/logs/kwin.log" deadline
    token="orris-e2e-print-$RANDOM$RANDOM"
    file=$(mktemp --suffix=.js)
    cat >"$file" <<JS
// KWin 6 names windows what KWin 5 called clients.
var w = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
function windows() {
    var all = workspace.windowList ? workspace.windowList() : workspace.clientList(), list = [];
    for (var i = 0; i < all.length; ++i) list.push(all[i]);
    return list;
}
function about(window) {
    return String(window) + ' "' + window.caption + '" ' + window.resourceClass + " pid " + window.pid;
}
print("$token " + ($1));
JS
    gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.loadScript \
        "$file" "$token" >/dev/null || fail "KWin did not load the script that tells the active window"
    gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.start >/dev/null
    deadline=$(($(now_ms) + 10000))
    until line=$(grep -a -m 1 "$token " "$log"); do
        [ "$(now_ms)" -lt "$deadline" ] || fail "KWin did not run the script that tells the active window"
        sleep 0.02
    done
    gdbus call --session --dest org.kde.KWin --object-path /Scripting --method org.kde.kwin.Scripting.unloadScript \
        "$token" >/dev/null
    rm -f "$file"
    echo "${line#*"$token "}"
}

# kwin_active_pid: prints the process of KWin's active window (0 for none).
kwin_active_pid() { kwin_print 'w ? w.pid : 0'; }

# process_described PID: the process's name, command line and parent, as the session sees them.
process_described() {
    local name parent
    name=$(sed -n 's/^Name:\t//p' "/proc/$1/status" 2>/dev/null) || {
        echo "process $1 (gone)"
        return
    }
    parent=$(sed -n 's/^PPid:\t//p' "/proc/$1/status")
    echo "process $1 ($name: $(tr '\0' ' ' <"/proc/$1/cmdline"); parent $parent, $(cat "/proc/$parent/comm" 2>/dev/null))"
}

# focus_described: which window has the keys, and its process, for a failure's message; under
# KWin its window and all the others (kwin_print's about).
focus_described() {
    local pid
    pid=$(focused_pid)
    if [ "$ORRIS_E2E_COMPOSITOR" = kwin ]; then
        echo "KWin's active window: $(kwin_print 'w ? about(w) : "none"') of $(process_described "$pid");" \
            "its windows: $(kwin_print 'windows().map(about).join("; ")')"
    else
        process_described "$pid"
    fi
}
