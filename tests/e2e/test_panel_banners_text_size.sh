#!/usr/bin/env bash
# Three banners at the larger text sizes (a terminal in a project with an untrusted file, no
# workspace bound, a malformed workspace file), in English and in Chinese: the trust banner's
# button shows whole, and stays whole after Show in Folder fails and its note grows the issue
# banner; the panel stays within its highest. Screenshots of each.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
    fail "python3-gi with the Atspi typelib is not installed (script/deps test installs it)"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# trust_button_whole: the trust button, the panel's one wide block in the accent colour, is whole:
# 26 rows high, not cut by its banner's edge. Sets trust_rows, its height ("" when none shows).
trust_button_whole() {
    local top bottom
    trust_rows=""
    read -r top bottom < <(colour_rows "$panel" FF4D7E 30) || return 1
    trust_rows=$((bottom - top + 1))
    [ "$trust_rows" -ge 24 ] && [ "$trust_rows" -le 28 ]
}
# check_trust_button WHAT: waits until the trust button is whole; fails after 10 s.
check_trust_button() {
    poll_10s trust_button_whole && return 0
    [ -n "$trust_rows" ] || fail "$1: no Trust button in the panel"
    fail "$1: the Trust button shows $trust_rows rows, not 26"
}

run_case() { # LANGUAGE SIZE NAME SHOW_IN_FOLDER BINARY NOTE
    make_home
    set_setting OrrisHollows.advancedAutomaticMatchingEnabled.v1 true
    set_setting OrrisHollows.panelTextSize.v1 "$2"
    set_setting OrrisHollows.interfaceLanguage.v1 "$1"
    mkdir -p "$app_home/.orris-hollows/workspaces" "$app_home/shop/src"
    printf 'workspace: [unclosed\n  - :\n' >"$app_home/.orris-hollows/workspaces/broken.yaml"
    printf 'workspace:\n  name: "Alpha"\n  match_paths: []\n\nprompts:\n  - id: "a1"\n    title: "Alpha"\n    text: "Alpha"\n' \
        >"$app_home/.orris-hollows/workspaces/alpha.yaml"
    printf 'workspace:\n  name: "Shop"\n\nprompts:\n  - id: "s1"\n    title: "Check"\n    text: "Check"\n' \
        >"$app_home/shop/.orris-hollows.yaml"
    start_app "$5"
    capsule=$(app_window_sized 38 24) || exit 1
    wait_mapped "$capsule" 10000 || fail "$3: the capsule was not mapped"
    panel=$(app_panel_window "$capsule") || exit 1
    start_terminal "~/shop"
    xdotool key super+shift+p
    wait_mapped "$panel" 10000 || fail "$3: the hot key did not open the panel"
    wait_geometry_settled "$panel"
    check_trust_button "$3"
    screenshot "panel-banners-$3-1"

    # No file manager answers here: the banner says so under its message.
    probe press "Orris Hollows" "push button" "$4" || fail "$3: no $4 button"
    local deadline=$(($(now_ms) + 10000))
    until probe find "Orris Hollows" label "$6" >/dev/null 2>&1; do
        [ "$(now_ms)" -lt "$deadline" ] || fail "$3: the banner did not say that the folder could not be shown"
        sleep 0.2
    done
    wait_geometry_settled "$panel"
    check_trust_button "$3 after Show in Folder failed"
    screenshot "panel-banners-$3-2-show-in-folder-failed"
    read -r _ _ _ height < <(window_geometry "$panel")
    [ "$height" -le 720 ] || fail "$3: the panel is $height high"
    cleanup_app
    app_home=""
    app_pid=""
    extra_pids=()
}

folder="~/.orris-hollows/workspaces"
english_note="The folder $folder could not be shown: no file manager opened it."
run_case english comfortable en-comfortable "Show in Folder" "$1" "$english_note"
run_case english large en-large "Show in Folder" "$1" "$english_note"
run_case zhHans large zh-large "在文件夹中显示" "$1" "无法显示文件夹 $folder：没有文件管理器打开它。"
echo "PASS"
