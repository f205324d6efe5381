#!/usr/bin/env python3
"""Watches the panel in sway's tree, asking for the tree every 5 ms, from before the panel shows
until it has stood still for half a second (or 10 s have passed).

    sway_panel_frames.py OUTPUT

Writes to OUTPUT, one line each: "ready" once the first tree has been read (the watch is on), then
"frame X Y WIDTH HEIGHT" for every new place and size of the panel (the app's window 520 wide)
in the order sway had them, then "area X Y WIDTH HEIGHT", the rect of the workspace the panel stands
on (what the bars leave), and "settled", or "unsettled" when it never stood still. Exits 1 when the
panel never showed."""
import json
import os
import socket
import struct
import sys
import time

PERIOD = 0.005
STILL = 0.5
LIMIT = 10.0


def ask(connection, kind):
    connection.sendall(b"i3-ipc" + struct.pack("=II", 0, kind))
    head = b""
    while len(head) < 14:
        chunk = connection.recv(14 - len(head))
        if not chunk:
            raise EOFError("sway closed the connection")
        head += chunk
    length, _ = struct.unpack("=II", head[6:])
    body = b""
    while len(body) < length:
        chunk = connection.recv(length - len(body))
        if not chunk:
            raise EOFError("sway closed the connection")
        body += chunk
    return json.loads(body)


def panel_in(node, workspace=None):
    """The panel's node and the workspace it stands on, or (None, None)."""
    if node.get("type") == "workspace":
        workspace = node
    properties = node.get("window_properties") or {}
    if properties.get("instance") == "orris-hollows" and node.get("rect", {}).get("width") == 520:
        return node, workspace
    for key in ("nodes", "floating_nodes"):
        for child in node.get(key, []):
            found = panel_in(child, workspace)
            if found[0] is not None:
                return found
    return None, None


def main():
    out = open(sys.argv[1], "w", buffering=1)
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(os.environ["SWAYSOCK"])
    started = time.monotonic()
    last = None
    still_since = None
    area = None
    first = True
    while time.monotonic() - started < LIMIT:
        panel, workspace = panel_in(ask(connection, 4))
        if first:
            out.write("ready\n")
            first = False
        now = time.monotonic()
        if panel is not None:
            rect = panel["rect"]
            current = (rect["x"], rect["y"], rect["width"], rect["height"])
            if current != last:
                out.write("frame %d %d %d %d\n" % current)
                last = current
                still_since = now
                area = workspace["rect"] if workspace else None
            elif now - still_since >= STILL:
                break
        time.sleep(PERIOD)
    if last is None:
        return 1
    if area is not None:
        out.write("area %d %d %d %d\n" % (area["x"], area["y"], area["width"], area["height"]))
    out.write("settled\n" if still_since is not None and time.monotonic() - still_since >= STILL else "unsettled\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
