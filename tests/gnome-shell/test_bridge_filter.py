#!/usr/bin/python3
"""Runs the GNOME Shell extension's check of what it grabs (acceleratorRefusal in
resources/gnome-shell/bridge.js) in GJS, the engine GNOME Shell runs, over a table of cases.

  test_bridge_filter.py BRIDGE_JS

Exit status 0 when every case gets its answer, 1 otherwise, 77 when libgjs is missing.
"""
import ctypes
import json
import sys

GRAB = None
INVALID = "InvalidAccelerator"
RESERVED = "ReservedAccelerator"

CASES = [
    # What the app sends for its keys: its modifiers in its order, its names.
    ("<Super><Shift>p", GRAB),
    ("<Control><Alt><Super><Shift>a", GRAB),
    ("<Control>1", GRAB),
    ("<Alt>comma", GRAB),
    ("<Super>space", GRAB),
    ("<Control>F15", GRAB),
    ("<Control>KP_1", GRAB),
    ("<Alt><Super>Up", GRAB),
    ("<Control>b", GRAB),
    # An editing key with another modifier than Shift edits nothing.
    ("<Control><Alt>c", GRAB),
    ("<Super>v", GRAB),
    # Typing: no modifier, or Shift alone.
    ("a", RESERVED),
    ("<Shift>a", RESERVED),
    ("F9", RESERVED),
    ("<Shift>F9", RESERVED),
    # Select all, copy, paste, cut and undo, and the same with Shift (terminals copy and paste so).
    ("<Control>a", RESERVED),
    ("<Control>c", RESERVED),
    ("<Control>v", RESERVED),
    ("<Control>x", RESERVED),
    ("<Control>z", RESERVED),
    ("<Control><Shift>c", RESERVED),
    ("<Control><Shift>v", RESERVED),
    # Other spellings the shell would take for the C key or the keysym c.
    ("<Control>0x36", INVALID),
    ("<Control>U63", INVALID),
    ("<Control>u63", INVALID),
    ("<Control>0X63", INVALID),
    ("<Control>C", INVALID),
    ("<Control><Shift>C", INVALID),
    ("<Primary>c", INVALID),
    ("<Ctrl>c", INVALID),
    ("<control>c", INVALID),
    ("<Control>Cyrillic_es", INVALID),
    # Modifiers the app never sends, twice, or out of its order.
    ("<Mod4>p", INVALID),
    ("<Hyper>p", INVALID),
    ("<Control><Control>p", INVALID),
    ("<Shift><Super>p", INVALID),
    # Keys outside the app's table, and no key.
    ("<Control>F16", INVALID),
    ("<Control>KP_Home", INVALID),
    ("<Super>__proto__", INVALID),
    ("<Super>", INVALID),
    ("", INVALID),
    ("<Super>p ", INVALID),
    ("<Super>p\n", INVALID),
]

CHECK = """
const cases = %s;
const wrong = cases.filter(([accelerator, expected]) => acceleratorRefusal(accelerator) !== expected);
for (const [accelerator, expected] of wrong)
    print(`${JSON.stringify(accelerator)}: ${acceleratorRefusal(accelerator)}, expected ${expected}`);
if (wrong.length > 0)
    throw new Error(`${wrong.length} of ${cases.length} cases answered otherwise`);
print(`${cases.length} cases answered as expected`);
"""


class GError(ctypes.Structure):
    _fields_ = [("domain", ctypes.c_uint32), ("code", ctypes.c_int), ("message", ctypes.c_char_p)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        gjs = ctypes.CDLL("libgjs.so.0")
    except OSError:
        print("libgjs is not installed")
        sys.exit(77)
    with open(sys.argv[1], encoding="utf-8") as bridge:
        script = bridge.read() + CHECK % json.dumps(CASES)
    gjs.gjs_context_new.restype = ctypes.c_void_p
    gjs.gjs_context_eval.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_ssize_t, ctypes.c_char_p,
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.POINTER(GError))]
    gjs.gjs_context_eval.restype = ctypes.c_int
    context = gjs.gjs_context_new()
    status = ctypes.c_int(0)
    error = ctypes.POINTER(GError)()
    source = script.encode()
    sys.stdout.flush()
    if not gjs.gjs_context_eval(context, source, len(source), b"bridge.js", ctypes.byref(status),
                                ctypes.byref(error)):
        print(error.contents.message.decode(errors="replace") if error else "GJS failed", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
