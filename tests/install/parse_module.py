#!/usr/bin/python3
"""Parses a JavaScript file as an ES module with GJS, the engine GNOME Shell runs, without
running it (its imports are not resolved).

  parse_module.py FILE

Exit status 0 when it parses, 1 with the engine's message otherwise, 77 when libgjs is missing.
"""
import ctypes
import os
import sys


class GError(ctypes.Structure):
    _fields_ = [("domain", ctypes.c_uint32), ("code", ctypes.c_int), ("message", ctypes.c_char_p)]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        gjs = ctypes.CDLL("libgjs.so.0")
    except OSError:
        sys.exit(77)
    gjs.gjs_context_new.restype = ctypes.c_void_p
    gjs.gjs_context_register_module.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                                ctypes.POINTER(ctypes.POINTER(GError))]
    gjs.gjs_context_register_module.restype = ctypes.c_int
    context = gjs.gjs_context_new()
    error = ctypes.POINTER(GError)()
    uri = "file://" + os.path.abspath(sys.argv[1])
    if not gjs.gjs_context_register_module(context, b"parsed", uri.encode(), ctypes.byref(error)):
        print(error.contents.message.decode(errors="replace"), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
