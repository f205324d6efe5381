#!/usr/bin/env python3
"""Watches the panel in sway's tree, asking for the tree every 5 ms, from before the panel shows
until the test sends SIGUSR1 (once the panel stands where X11 says it is), then reads the tree
once more and ends.

    sway_panel_frames.py OUTPUT

The panel is the window whose X11 role starts with the panel's prefix and that was not in the first
tree read (each showing of the panel is a new window). Writes to OUTPUT, one line each: "ready"
once the first tree has been read (the watch is on), then "frame X Y WIDTH HEIGHT" for every new
place and size of the panel in the order sway had them, then "area X Y WIDTH HEIGHT", the rect of
the workspace the panel stands on (what the bars leave), and "stopped". Exits 1 when the panel
never showed."""
import json
import os
import signal
import socket
import struct
import sys
import time

PERIOD = 0.005
ROLE_PREFIX = "orris-hollows-panel"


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


def nodes_of(node, workspace=None):
    """Every node of the tree with the workspace it stands on."""
    if node.get("type") == "workspace":
        workspace = node
    yield node, workspace
    for key in ("nodes", "floating_nodes"):
        for child in node.get(key, []):
            yield from nodes_of(child, workspace)


def panel_in(tree, known):
    """The panel's node and its workspace, or (None, None): a window not in `known` with its role."""
    for node, workspace in nodes_of(tree):
        role = (node.get("window_properties") or {}).get("window_role") or ""
        if role.startswith(ROLE_PREFIX) and node.get("id") not in known:
            return node, workspace
    return None, None


def main():
    stopping = []
    signal.signal(signal.SIGUSR1, lambda *_: stopping.append(True))
    out = open(sys.argv[1], "w", buffering=1)
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    connection.connect(os.environ["SWAYSOCK"])
    known = {node.get("id") for node, _ in nodes_of(ask(connection, 4))}
    out.write("ready\n")
    last = None
    area = None
    while True:
        # The read after the signal is the last one.
        last_read = bool(stopping)
        panel, workspace = panel_in(ask(connection, 4), known)
        if panel is not None:
            rect = panel["rect"]
            current = (rect["x"], rect["y"], rect["width"], rect["height"])
            if current != last:
                out.write("frame %d %d %d %d\n" % current)
                last = current
            area = workspace["rect"] if workspace else area
        if last_read:
            break
        time.sleep(PERIOD)
    if last is None:
        return 1
    if area is not None:
        out.write("area %d %d %d %d\n" % (area["x"], area["y"], area["width"], area["height"]))
    out.write("stopped\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
