#!/usr/bin/python3
"""Runs the Orca screen reader with its debug file written line by line.

  orca_speech.py --debug-file=FILE [ORCA ARGS...]

Orca writes what it would say to the debug file as "SPEECH OUTPUT: '...'" lines, also without a
speech synthesizer; it writes the file through a buffer, so a reader polling the file would see a
line only once the buffer fills. This runs Orca's own program unchanged, with that one file opened
line-buffered.
"""
import builtins
import runpy
import sys

ORCA = "/usr/bin/orca"

debug_file = next((a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--debug-file=")), None)
if debug_file is None:
    sys.exit(__doc__)
_open = builtins.open


def _open_line_buffered(file, mode="r", buffering=-1, *args, **kwargs):
    if file == debug_file and "w" in mode:
        buffering = 1
    return _open(file, mode, buffering, *args, **kwargs)


builtins.open = _open_line_buffered
sys.argv[0] = ORCA
runpy.run_path(ORCA, run_name="__main__")
