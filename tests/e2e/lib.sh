# Helpers for the end-to-end scripts, which run under with-display.
# The app binary is the first argument of each script.

# Processes a script starts besides the app (a tray host, say); ended by id on exit.
extra_pids=()
# Commands run as the script ends, before the app and those processes are ended (at_exit).
exit_commands=()

# fail MESSAGE: ends the script with status 1, leaving what explains the failure (keep_failure).
fail() {
    echo "FAIL: $*" >&2
    keep_failure
    exit 1
}

# The name of what a failure leaves: failed-TEST.png and failed-TEST.log, TEST being the test's
# name (ORRIS_E2E_TEST, as ctest runs it) or the script's.
failure_name() {
    local test=${ORRIS_E2E_TEST:-$(basename "$0" .sh)}
    echo "failed-${test//\//-}"
}
# Beside the screenshots, or in a folder of their own when there are none; the same folder for a
# failure inside a command substitution (a subshell, whose $$ is the script's).
failure_folder=${ORRIS_SCREENSHOT_DIR:-${TMPDIR:-/tmp}/orris-e2e-failed.$$}

# keep_failure: the screen as it is now and the app's log so far, in failure_folder, and a line
# that says where (with-wayland copies them out of its session: ORRIS_E2E_SCREENSHOTS_SHOWN_AS
# names the folder they go to). The app's log follows on the error output. Once for a run: a
# failure in a subshell has kept them, and the script that then exits keeps what it saw first.
keep_failure() {
    local name shown picture
    name=$(failure_name)
    [ -e "$failure_folder/$name.log" ] && return 0
    mkdir -p "$failure_folder" || return 0
    shown=${ORRIS_E2E_SCREENSHOTS_SHOWN_AS:-$failure_folder}
    picture="the screen at the failure: $shown/$name.png"
    ORRIS_SCREENSHOT_DIR=$failure_folder screenshot "$name"
    [ -s "$failure_folder/$name.png" ] || picture="no picture of the screen could be taken"
    if [ -n "${app_log:-}" ] && [ -f "$app_log" ]; then
        cp "$app_log" "$failure_folder/$name.log"
        sed 's/^/  app: /' "$app_log" >&2
    else
        echo "(no log: the app was not running)" >"$failure_folder/$name.log"
    fi
    echo "FAIL: $picture; the app's log: $shown/$name.log" >&2
}

# What an earlier failure of this test left is gone once it runs again.
rm -f "$failure_folder/$(failure_name)".{png,log}

# at_exit COMMAND: runs the command as the script ends, before the app is ended.
at_exit() { exit_commands+=("$1"); }

# As the script ends, whatever way: a failure that did not go through fail (an `exit 1` after a
# helper's status, an unset variable, the end of the test's time) leaves what explains it too;
# then the script's own commands, the app and the other processes end.
on_exit() {
    local status=$? command
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        echo "FAIL: the script ended with status $status" >&2
        keep_failure
    elif [ "$BASHPID" = "$$" ]; then
        # Passed in the end, late: what the watchdog kept explains nothing.
        rm -f "$failure_folder/$(failure_name)".{png,log}
    fi
    stop_watchdog
    for command in "${exit_commands[@]}"; do
        eval "$command"
    done
    cleanup_app
}
trap on_exit EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The test's time: ctest kills a test that runs longer than ORRIS_E2E_TIME_LIMIT seconds (its
# TIMEOUT), counted from ORRIS_E2E_STARTED_MS (the start of with-display or with-wayland), and
# nothing is kept then. Ten seconds before, the watchdog keeps what the screen and the app's log
# show, whatever command the script waits for meanwhile; the script goes on, and a script that
# still passes removes them.
watchdog() {
    local sleeper="" left
    trap '[ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null; exit 0' TERM
    left=$((ORRIS_E2E_STARTED_MS + (ORRIS_E2E_TIME_LIMIT - 10) * 1000 - $(date +%s%3N)))
    if [ "$left" -gt 0 ]; then
        # Not holding the output that ctest reads, which stays open until every holder has ended.
        sleep "$((left / 1000)).$(printf '%03d' $((left % 1000)))" </dev/null >/dev/null 2>&1 &
        sleeper=$!
        wait "$sleeper" || exit 0
    fi
    kill -0 "$1" 2>/dev/null || exit 0
    echo "still running $((ORRIS_E2E_TIME_LIMIT - 10)) s after the test started" \
        "(ctest ends it at $ORRIS_E2E_TIME_LIMIT s)" >&2
    keep_failure
}
# start_watchdog: starts it again, knowing the app's log as it is now (make_home calls it).
start_watchdog() {
    [ -n "${ORRIS_E2E_TIME_LIMIT:-}" ] || return 0
    stop_watchdog
    : "${ORRIS_E2E_STARTED_MS:=$(date +%s%3N)}"
    watchdog $$ </dev/null >/dev/null &
    watchdog_pid=$!
}
stop_watchdog() {
    [ -n "${watchdog_pid:-}" ] && kill "$watchdog_pid" 2>/dev/null && wait "$watchdog_pid" 2>/dev/null
    watchdog_pid=""
}
start_watchdog

cleanup_app() {
    local pid
    [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    for pid in "${extra_pids[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [ -n "${app_home:-}" ] && rm -rf "$app_home"
}

# make_home: a fresh temporary home for the app; sets app_home, app_log and app_settings (the
# settings file, which a script may write before it starts the app).
make_home() {
    app_home=$(mktemp -d)
    app_log="$app_home/app.log"
    app_settings="$app_home/.config/orris-hollows/settings.ini"
    start_watchdog
    # The welcome guide is done, so the app starts with its status item alone; a script about the
    # first run removes this line (set_setting writes further keys).
    mkdir -p "$(dirname "$app_settings")"
    printf '[General]\nOrrisHollows.firstRunWelcomeCompleted.v1=true\n' >"$app_settings"
}

# set_setting KEY VALUE: adds a key to the settings file before the app starts.
set_setting() {
    printf '%s=%s\n' "$1" "$2" >>"$app_settings"
}

# run_in_home BINARY [ARGS...]: runs the binary in the app's home, in the foreground.
run_in_home() {
    HOME="$app_home" XDG_CONFIG_HOME="$app_home/.config" XDG_DATA_HOME="$app_home/.local/share" "$@"
}

# launch_app BINARY: starts the app (start_app) and waits for its capsule to be mapped; sets
# capsule and panel, the capsule's window and the panel's.
launch_app() {
    start_app "$1"
    capsule=$(app_capsule_window) || exit 1
    panel=$(app_panel_window "$capsule") || exit 1
    wait_mapped "$capsule" 10000 || fail "the capsule was not mapped"
}

# app_capsule_window: prints the capsule's window: right after launch (with the welcome guide
# done) the app's only mapped window. It is 38x24 where the window manager allows; i3 makes it
# larger, with the capsule drawn in the middle. Fails after 10 s.
app_capsule_window() {
    local id
    for _ in $(seq 1 200); do
        id=$(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "the app ended before its capsule appeared"
        sleep 0.05
    done
    fail "no capsule window"
}

# point_at_capsule: moves the pointer to the middle of the capsule, where the pill is drawn.
point_at_capsule() {
    local width height
    read -r _ _ width height < <(window_geometry "$capsule")
    xdotool mousemove --window "$capsule" $((width / 2)) $((height / 2))
}

# Variables (NAME=VALUE) that start_app sets for the app alone, not for the script's tools.
app_environment=()

# preload_into_app BINARY LIBRARY: the app starts with the library preloaded (app_environment),
# after the sanitizer runtime where the binary links one, which must come first.
preload_into_app() {
    local runtime
    runtime=$(ldd "$1" 2>/dev/null | awk '$1 ~ /^libasan\.so/ {print $3}')
    app_environment+=("LD_PRELOAD=${runtime:+$runtime }$2")
}

# start_app BINARY [ARGS...]: starts the app in the background (in a fresh home unless make_home
# ran), with app_environment; sets app_pid.
start_app() {
    [ -n "${app_home:-}" ] || make_home
    local launcher=()
    [ ${#app_environment[@]} -gt 0 ] && launcher=(env "${app_environment[@]}")
    # Not through run_in_home: $! must be the app itself, for the signals the scripts send (env
    # becomes the app).
    HOME="$app_home" XDG_CONFIG_HOME="$app_home/.config" XDG_DATA_HOME="$app_home/.local/share" \
        "${launcher[@]}" "$@" >>"$app_log" 2>&1 &
    app_pid=$!
}

# now_ms: the wall clock in milliseconds.
now_ms() {
    date +%s%3N
}

# screenshot NAME: saves the screen as NAME.png in $ORRIS_SCREENSHOT_DIR (when set).
screenshot() {
    [ -n "${ORRIS_SCREENSHOT_DIR:-}" ] || return 0
    mkdir -p "$ORRIS_SCREENSHOT_DIR"
    import -window root "$ORRIS_SCREENSHOT_DIR/$1.png" 2>/dev/null || echo "note: no screenshot $1" >&2
}

# wait_for_window XDOTOOL_SEARCH_ARGS...: prints the first matching window id, or fails after 10 s.
# The frames that GNOME Shell 44 and later draw around X11 windows (a process of their own,
# mutter-x11-frames) carry their window's title too: they are never the match.
wait_for_window() {
    local id
    for _ in $(seq 1 200); do
        for id in $(xdotool search "$@" 2>/dev/null); do
            xprop -id "$id" _MUTTER_FRAME_FOR 2>/dev/null | grep -q 'window id' && continue
            echo "$id"
            return 0
        done
        kill -0 "$app_pid" 2>/dev/null || fail "the app ended before its window appeared"
        sleep 0.05
    done
    fail "no window for: $*"
}

# start_terminal FOLDER [SECONDS]: an xterm titled "user@host: FOLDER" (as a shell shows its
# folder, "~/shop") in front, so the context is a recognised agent in that folder. It lives
# SECONDS (120) and ends with the script.
start_terminal() {
    HOME="$app_home" xterm -T "user@host: $1" -e sleep "${2:-120}" &
    extra_pids+=($!)
    local terminal
    terminal=$(wait_for_window --name "^user@host: $1\$") || exit 1
    bring_to_front "$terminal" "the terminal in $1"
}

# bring_to_front ID WHAT: activates the window until the window manager names it active and the
# X input focus is on it; fails after 10 s. A window that wait_for_window found may not be managed
# yet: the window manager ignores an activation until then, and once it maps the window gives it
# the focus, taken from whatever opened meanwhile (a panel opened next would lose the keys).
window_in_front() {
    xdotool windowactivate "$1" 2>/dev/null
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
bring_to_front() { poll_10s window_in_front "$1" || fail "$2 did not come to the front"; }

# app_window_sized WIDTH HEIGHT: prints the first of the app's windows, mapped or not, of that
# size (the capsule is 38x24); fails after 10 s. Call it as `id=$(app_window_sized ...) || exit 1`.
app_window_sized() {
    local id
    for _ in $(seq 1 200); do
        for id in $(xdotool search --classname '^orris-hollows$' 2>/dev/null); do
            if [ "$(window_geometry "$id" 2>/dev/null | cut -d' ' -f3-)" = "$1 $2" ]; then
                echo "$id"
                return 0
            fi
        done
        kill -0 "$app_pid" 2>/dev/null || fail "the app ended before its ${1}x${2} window appeared"
        sleep 0.05
    done
    fail "no ${1}x${2} window"
}

# app_panel_window STATUS_ITEM_ID: prints the panel's window, which the app makes hidden at launch
# right after its status item: its only other window then. The panel has no size of its own until
# it is first shown. Call it right after launch, as `id=$(app_panel_window ...) || exit 1`.
app_panel_window() {
    local id found
    for _ in $(seq 1 200); do
        found=()
        for id in $(xdotool search --classname '^orris-hollows$' 2>/dev/null); do
            [ "$id" != "$1" ] && found+=("$id")
        done
        if [ ${#found[@]} -eq 1 ]; then
            echo "${found[0]}"
            return 0
        fi
        [ ${#found[@]} -gt 1 ] && fail "more than one window besides the status item: ${found[*]}"
        kill -0 "$app_pid" 2>/dev/null || fail "the app ended before its panel window appeared"
        sleep 0.05
    done
    fail "no panel window"
}

# is_mapped ID: succeeds when the window is viewable.
is_mapped() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# wait_mapped ID MILLISECONDS / wait_unmapped ID MILLISECONDS: poll until the window is (not)
# viewable; status 1 when the time runs out.
wait_mapped() {
    local deadline=$(($(now_ms) + $2))
    while ! is_mapped "$1"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}
wait_unmapped() {
    local deadline=$(($(now_ms) + $2))
    while is_mapped "$1"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
}

# shown_panel: prints the panel's window while it is shown: the app's mapped window 520 wide.
shown_panel() {
    local id
    for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
        if [ "$(window_geometry "$id" 2>/dev/null | cut -d' ' -f3)" = 520 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# wait_panel_shown MILLISECONDS: polls until the panel is shown and sets panel to its window: a new
# one at each showing where the window manager runs its placement rules once in a window's life
# (sway); status 1 when the time runs out.
wait_panel_shown() {
    local deadline=$(($(now_ms) + $1)) id
    until id=$(shown_panel); do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.01
    done
    panel=$id
}

# wait_for_exit SECONDS: fails unless the app ends within the time with status 0.
wait_for_exit() {
    for _ in $(seq 1 $(($1 * 20))); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid"
            local status=$?
            app_pid=""
            [ "$status" -eq 0 ] || fail "the app ended with status $status"
            return 0
        fi
        sleep 0.05
    done
    fail "the app still runs after $1 s"
}

# app_processes BINARY: the ids of the binary's processes that run in this script's home.
app_processes() {
    local pid
    for pid in $(pgrep -x "$(basename "$1" | cut -c1-15)"); do
        grep -qz "^HOME=$app_home$" "/proc/$pid/environ" 2>/dev/null && echo "$pid"
    done
}

# await_burst LABEL BINARY STARTS STATUSES: after STARTS launches at once, each writing its exit
# status to a file in the folder STATUSES, waits for every launch but the one that stays, and checks
# that one instance runs in the home and that every other launch ended with status 0; sets app_pid.
await_burst() {
    local label=$1 binary=$2 starts=$3 statuses=$4
    local deadline=$(($(now_ms) + 60000)) ended running bad
    while :; do
        ended=$(find "$statuses" -type f | wc -l)
        [ "$ended" -ge $((starts - 1)) ] && break
        [ "$(now_ms)" -lt "$deadline" ] || fail "$label: only $ended of $((starts - 1)) launches ended"
        sleep 0.2
    done
    # A status file is there before its text.
    statuses_written() { [ -z "$(find "$statuses" -type f -empty)" ]; }
    poll_10s statuses_written || fail "$label: a launch that ended wrote no status"
    running=$(app_processes "$binary" | wc -l)
    [ "$running" -eq 1 ] || fail "$label: $running instances run in one home"
    [ "$(find "$statuses" -type f | wc -l)" -eq $((starts - 1)) ] || fail "$label: a second instance stayed"
    bad=$(cat "$statuses"/* | grep -vc '^0$')
    [ "$bad" -eq 0 ] || fail "$label: $bad launches ended with an error"
    app_pid=$(app_processes "$binary")
}

# end_launched_app LABEL: ends with SIGTERM an app that a launch of a burst left running (not a
# child of this shell) and fails unless it is gone within 10 s.
end_launched_app() {
    kill -TERM "$app_pid"
    for _ in $(seq 1 200); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$app_pid" 2>/dev/null && fail "$1: the app still runs after SIGTERM"
    app_pid=""
}

# window_geometry ID: prints "x y width height".
window_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# screen_width: the width of the screen in pixels.
screen_width() {
    xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1]}'
}

# check_capsule ID: fails unless the window is mapped, 38x24 and at the top centre of the screen.
check_capsule() {
    local x y width height centre
    is_mapped "$1" || fail "the capsule is not mapped"
    read -r x y width height < <(window_geometry "$1")
    [ "$width" -eq 38 ] && [ "$height" -eq 24 ] || fail "capsule is ${width}x${height}"
    centre=$((x + width / 2 - $(screen_width) / 2))
    [ "$centre" -ge -2 ] && [ "$centre" -le 2 ] || fail "capsule at x=$x, not centred"
    [ "$y" -le 10 ] || fail "capsule at y=$y, not at the top"
}

# check_panel_below ID ANCHOR_X ANCHOR_Y ANCHOR_WIDTH ANCHOR_HEIGHT: fails unless the mapped panel
# is 520 wide, just below the anchor and centred on it (or kept inside the screen).
check_panel_below() {
    local x y width height gap centre
    read -r x y width height < <(window_geometry "$1")
    [ "$width" -eq 520 ] || fail "panel is $width wide"
    gap=$((y - ($3 + $5)))
    [ "$gap" -ge 0 ] && [ "$gap" -le 16 ] || fail "panel at y=$y, anchor bottom at $(($3 + $5))"
    centre=$((x + width / 2 - ($2 + $4 / 2)))
    if [ $((x + width)) -lt $(($(screen_width) - 16)) ]; then
        [ "$centre" -ge -2 ] && [ "$centre" -le 2 ] || fail "panel at x=$x, not centred under x=$2"
    else
        # Clamped to the right edge: the anchor still lies within the panel's width.
        [ "$2" -ge "$x" ] || fail "panel at x=$x does not reach the anchor at x=$2"
    fi
}

# open_menu STATUS_ITEM_ID X Y [WHAT]: right-clicks the status item at X,Y (relative to it) and
# waits for its menu; then moves the pointer off the menu, so no row is chosen by hovering. Sets
# menu.
open_menu() {
    local id width height deadline
    menu=""
    xdotool mousemove --window "$1" "$2" "$3" click 3
    deadline=$(($(now_ms) + 10000))
    while [ "$(now_ms)" -lt "$deadline" ]; do
        for id in $(xdotool search --onlyvisible --classname '^orris-hollows$' 2>/dev/null); do
            # Not the status item, the panel, a tooltip or one of the app's windows.
            read -r _ _ width height < <(window_geometry "$id")
            [ "$id" != "$1" ] && [ "$height" -gt 100 ] && [ "$height" -lt 400 ] && [ "$width" -lt 500 ] &&
                menu=$id
        done
        [ -n "$menu" ] && break
        sleep 0.05
    done
    [ -n "$menu" ] || fail "a right click showed no menu ${4:-}"
    xdotool mousemove 640 700
}

# pick_menu_row N: chooses the Nth row of the open menu with the keyboard (separators skipped).
pick_menu_row() {
    xdotool key --delay 30 $(printf 'Down %.0s' $(seq 1 "$1")) Return
}

# has_ancestor_named ID NAME: succeeds when a window above ID (up to the root) has that name.
has_ancestor_named() {
    local id=$1 parent
    for _ in 1 2 3 4 5 6; do
        parent=$(xwininfo -children -id "$id" 2>/dev/null | awk '/Parent window id:/ {print $4; print $5}')
        [ -n "$parent" ] || return 1
        case "$parent" in *"\"$2\""*) return 0 ;; esac
        id=$(echo "$parent" | head -n 1)
        [ "$(xwininfo -root | awk '/Window id:/ {print $4}')" = "$id" ] && return 1
    done
    return 1
}

# find_colour_block WINDOW_ID RRGGBB [MIN_RUN] [TOLERANCE] [INDEX] [MAX_HEIGHT]: prints "x y", the
# centre (in screen coordinates) of the INDEXth (default first) block, from the top, of the
# window's pixels in that colour (each channel within TOLERANCE, default 24), such as a filled
# button: a block begins with a row holding a run at least MIN_RUN (default 30) pixels long and
# goes on while the rows hold the colour under that run (give or take 8 pixels); blocks taller
# than MAX_HEIGHT (default 1000) do not count. Status 1 when there is none. Text and small marks
# make no such runs.
find_colour_block() {
    local x y width height
    read -r x y width height < <(window_geometry "$1")
    import -window root png:- 2>/dev/null | convert - -crop "${width}x${height}+${x}+${y}" -depth 8 ppm:- |
        python3 "$(dirname "${BASH_SOURCE[0]}")/helpers/colour_block.py" $((16#${2:0:2})) $((16#${2:2:2})) \
            $((16#${2:4:2})) "${3:-30}" "${4:-24}" "${5:-1}" "${6:-1000}" "$x" "$y"
}

# settle FAILURE COMMAND...: polls until what the command prints stays the same for half a second
# (and is not "unsettled"); fails with FAILURE after 10 s.
settle() {
    local failure=$1 deadline=$(($(now_ms) + 10000)) last="" current since
    shift
    since=$(now_ms)
    while :; do
        current=$("$@" 2>/dev/null)
        if [ "$current" != "$last" ] || [ "$current" = unsettled ]; then
            last=$current
            since=$(now_ms)
        elif [ $(($(now_ms) - since)) -ge 500 ]; then
            return 0
        fi
        [ "$(now_ms)" -lt "$deadline" ] || fail "$failure"
        sleep 0.05
    done
}

# wait_geometry_settled ID: waits until the window's geometry stays the same for half a second
# (a panel grows to its content after it opens); fails after 10 s.
wait_geometry_settled() { settle "the window $1 kept changing its geometry" window_geometry "$1"; }

# screen_pixels X Y W H: a hash of what that part of the screen shows, "plain" when it shows a
# single colour.
screen_pixels() {
    import -window root -crop "${3}x${4}+${1}+${2}" +repage ppm:- 2>/dev/null |
        convert ppm:- -format '%k %#\n' info: 2>/dev/null | awk '{print ($1 > 1 ? $2 : "plain")}'
}

# wait_screen_settled X Y W H [PLAIN_TOO]: waits until that part of the screen stays the same for
# half a second, showing more than one colour unless PLAIN_TOO is given (a window paints after it
# maps, a list fills after a pause); fails after 10 s. A blinking text caret inside never settles.
screen_state() {
    local pixels
    pixels=$(screen_pixels "$1" "$2" "$3" "$4")
    [ "$pixels" = plain ] && [ -z "${5:-}" ] && pixels=unsettled
    echo "$pixels"
}
wait_screen_settled() { settle "the screen at $1,$2 ${3}x${4} kept changing" screen_state "$@"; }

# wait_painted ID: wait_screen_settled over the window.
wait_painted() {
    local x y width height
    read -r x y width height < <(window_geometry "$1")
    wait_screen_settled "$x" "$y" "$width" "$height"
}

# click_at X Y / click_in ID X Y: a left click at X,Y on the screen / within the window. The
# pointer rests first: a click that arrives with the pointer's first motion over a window can be
# lost.
click_at() {
    xdotool mousemove "$1" "$2"
    sleep 0.3
    xdotool click 1
}
click_in() {
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.3
    xdotool click 1
}

# open_panel PANEL_ID: opens the panel with the hot key (closing it first when it is open) and
# waits until it has grown to its content, so that its buttons are where they will stay.
open_panel() {
    if is_mapped "$1"; then
        xdotool key super+shift+p
        wait_unmapped "$1" 10000 || fail "the hot key did not close the panel"
    fi
    xdotool key super+shift+p
    wait_mapped "$1" 10000 || fail "the hot key did not open the panel"
    wait_geometry_settled "$1"
}

# clipboard: prints the clipboard's text. An app that owns the clipboard and no longer answers
# would hold the reader for ever: it gives up after 5 s.
clipboard() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

# poll_for SECONDS COMMAND...: runs the command every 50 ms until it succeeds; status 1 after
# SECONDS. poll_10s waits 10 s; poll_30s 30 s, for a check through AT-SPI, of which one round alone
# can take seconds on a loaded machine (a walk of a window asks the app for every object in it).
poll_for() {
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
poll_10s() { poll_for 10 "$@"; }
poll_30s() { poll_for 30 "$@"; }

# probe COMMAND ARGS...: reads the app through AT-SPI, as a screen reader does (see
# helpers/atspi_probe.py); the app speaks AT-SPI when QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 is exported
# before launch_app. Check its output in a here-string, not through 'probe | grep -q': grep leaves
# at its match, the probe's next line then fails with a broken pipe, and pipefail fails the check.
probe() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/helpers/atspi_probe.py" "$@"; }
# focused_is WINDOW OBJECT: the object that has the keyboard focus in the app's window titled
# WINDOW reads OBJECT, as the probe prints it ("[role] 'name'").
focused_is() { [ "$(probe focused "$1" 2>/dev/null)" = "$2" ]; }
# in_state WINDOW ROLE NAME STATE: the first object of that role and name in the app's window
# titled WINDOW is in that AT-SPI state ("focused", "checked", "showing"...).
in_state() { grep -Eq "^states:(.* )?$4( |\$)" <<<"$(probe find "$1" "$2" "$3" 2>/dev/null)"; }
# has_keyboard ID: the X input focus is on the window ID.
has_keyboard() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# has_focus WINDOW: some object in the app's window titled WINDOW has the keyboard focus.
has_focus() { case "$(probe focused "$1" 2>/dev/null)" in "" | "[none]") return 1 ;; esac; }

# selected_tile_is TITLE: the panel's selected tile is the prompt titled TITLE.
selected_tile_is() {
    grep -q "^\[push button\] '$1[,']" <<<"$(probe with-state "Orris Hollows" "push button" selected 2>/dev/null)"
}
# search_text_is TEXT: the panel's search field holds TEXT.
search_text_is() { [ "$(probe text "Orris Hollows" text "Search prompts" 2>/dev/null)" = "$1" ]; }

# wait_clipboard TEXT: polls until the clipboard holds TEXT; status 1 after 10 s.
clipboard_holds() { [ "$(clipboard)" = "$1" ]; }
wait_clipboard() { poll_10s clipboard_holds "$1"; }

# wait_file_matches PATTERN FILE / wait_file_lacks PATTERN FILE: poll the file until a line
# matches (no line matches) the grep pattern; status 1 after 10 s.
file_matches() { grep -q -- "$1" "$2" 2>/dev/null; }
file_lacks() { ! file_matches "$@"; }
wait_file_matches() { poll_10s file_matches "$1" "$2"; }
wait_file_lacks() { poll_10s file_lacks "$1" "$2"; }

# colour_rows WINDOW_ID RRGGBB MIN_COUNT [TOLERANCE]: prints "top bottom", the first and last rows
# (in screen coordinates) of the window's pixels where at least MIN_COUNT pixels have that colour
# (each channel within TOLERANCE, default 40), such as the top and bottom edges of a ring; status 1
# when no row has so many.
colour_rows() {
    local x y width height
    read -r x y width height < <(window_geometry "$1")
    import -window root png:- 2>/dev/null | convert - -crop "${width}x${height}+${x}+${y}" -depth 8 txt:- |
        awk -v r0=$((16#${2:0:2})) -v g0=$((16#${2:2:2})) -v b0=$((16#${2:4:2})) -v need="$3" \
            -v tol="${4:-40}" -v oy="$y" '
            function near(a, b) { return a - b < tol && b - a < tol }
            /^[0-9]+,[0-9]+:/ {
                split($1, p, /[,:]/); py = p[2] + 0
                c = $2; gsub(/[()]/, "", c); split(c, v, ",")
                if (near(v[1] + 0, r0) && near(v[2] + 0, g0) && near(v[3] + 0, b0)) count[py]++
            }
            END {
                top = -1
                for (row in count) if (count[row] >= need) {
                    if (top < 0 || row + 0 < top) top = row + 0
                    if (row + 0 > bottom) bottom = row + 0
                }
                if (top < 0) exit 1
                printf "%d %d\n", oy + top, oy + bottom
            }'
}
