# Orca, the screen reader, for the scripts that check what it says: sourced after lib.sh and
# make_home. Orca writes what it would speak to its debug file ("SPEECH OUTPUT:" lines), no
# synthesizer needed. Sourcing starts it and waits until it speaks; it ends with the script.
command -v orca >/dev/null 2>&1 || fail "orca is not installed (script/deps test installs it)"

# Orca with its own settings in the temporary home and a speech service that fails at once.
orca_dir="$app_home/orca"
speech="$orca_dir/debug.log"
mkdir -p "$orca_dir/prefs"
orca_pid=""
stop_orca() {
    # Orca may not end on a polite signal while the bus goes away.
    [ -n "$orca_pid" ] && kill -KILL "$orca_pid" 2>/dev/null && wait "$orca_pid" 2>/dev/null
    orca_pid=""
}
at_exit stop_orca
start_orca() {
    HOME="$app_home" XDG_CONFIG_HOME="$app_home/.config" XDG_DATA_HOME="$app_home/.local/share" \
        SPEECHD_ADDRESS="unix_socket:$orca_dir/no-speech" SPEECHD_CMD=/bin/false \
        /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/helpers/orca_speech.py" --debug-file="$speech" -u "$orca_dir/prefs" \
        >"$orca_dir/orca.out" 2>&1 &
    orca_pid=$!
}
# Orca runs once per user: another run of this test may hold it for a while.
started=""
for _ in $(seq 1 60); do
    if pgrep -u "$(id -u)" -x orca >/dev/null; then
        sleep 1
        continue
    fi
    start_orca
    for _ in $(seq 1 300); do
        grep -q "SPEECH OUTPUT" "$speech" 2>/dev/null && started=yes && break
        kill -0 "$orca_pid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$started" ] && break
    kill -0 "$orca_pid" 2>/dev/null && fail "Orca started but said nothing: $(cat "$orca_dir/orca.out")"
    wait "$orca_pid" 2>/dev/null
    orca_pid=""
done
[ -n "$started" ] || fail "Orca did not start (another Orca of this user runs?): $(cat "$orca_dir/orca.out")"

# spoken_after LINE TEXT: the speech after line LINE of the debug file holds TEXT (a fixed
# string); waits up to 20 s.
spoken_after() {
    for _ in $(seq 1 200); do
        grep -qF -- "$2" <<<"$(tail -n +"$(($1 + 1))" "$speech" | grep "SPEECH OUTPUT: ")" && return 0
        sleep 0.1
    done
    return 1
}
mark() { wc -l <"$speech"; }
said() { grep "SPEECH OUTPUT: " "$speech" | sed -e "s/^.*SPEECH OUTPUT: //" -e "s/{'established'.*//" | tail -n "${1:-12}"; }
