#!/usr/bin/env bash
# On a Wayland session without Xwayland (under with-wayland with ORRIS_E2E_XWAYLAND=0): the app,
# whose windows need X11, ends by itself with a non-zero status and says why on stderr; it does
# not crash, hang or leave a process behind.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

[ -n "${WAYLAND_DISPLAY:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ] ||
    fail "not a Wayland session without Xwayland (run it under with-wayland with ORRIS_E2E_XWAYLAND=0)"

make_home
errors="$app_home/stderr.txt"
run_in_home timeout 30 "$1" >"$app_home/stdout.txt" 2>"$errors"
status=$?
[ "$status" -ne 124 ] || fail "the app still ran after 30 s"
[ "$status" -ne 0 ] || fail "the app ended with status 0"
[ "$status" -lt 128 ] || fail "the app died of signal $((status - 128)):
$(cat "$errors")"
grep -Eq 'AddressSanitizer|runtime error|Segmentation|Aborted' "$errors" && fail "the app crashed:
$(cat "$errors")"
grep -Eiq 'xwayland|x11|x server' "$errors" || fail "stderr does not say that X11 (Xwayland) is missing:
$(cat "$errors")"
[ -z "$(app_processes "$1")" ] || fail "an instance still runs"
echo "status $status; stderr: $(head -c 300 "$errors")"
echo "PASS"
