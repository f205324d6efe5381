#!/usr/bin/python3
"""Reads what the open panel says about the context through AT-SPI, as a screen reader would.

  panel_details.py             prints the panel's labels and buttons ("label|Terminal")
  panel_details.py details     also opens the detection details and prints their rows
                               ("row|App: Terminal"), then closes them again
PANEL_WINDOW (the panel's X window) makes the clicks land where the server has the window.
Exit status 1 (with the reason on stderr) when the panel or its details cannot be read.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_probe as probe  # noqa: E402
from gi.repository import Atspi  # noqa: E402

CARD = "Current environment"


def card():
    root = probe.app()
    for i in range(root.get_child_count()):
        top = root.get_child_at_index(i)
        if top is not None and top.get_name() == CARD and "showing" in probe.states(top):
            return top
    return None


def wait_for(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.1)
    return None


def click(acc):
    # The pointer comes in first, as a hand's does: a click in the same instant as the move can land
    # before the window knows the pointer is in. (The button's accessible action toggles it without
    # the click that opens the card.) Where the panel's X window is given, the point is taken from
    # it: a compositor that moves the window without telling its client leaves the screen
    # position the app reports behind.
    window = os.environ.get("PANEL_WINDOW")
    # The size from the screen extents: Qt reports it wrongly in window coordinates.
    size = acc.get_extents(Atspi.CoordType.SCREEN)
    corner = acc.get_extents(Atspi.CoordType.WINDOW) if window else size
    where = ["--window", window] if window else []
    subprocess.run(["xdotool", "mousemove", *where, str(corner.x + size.width // 2), str(corner.y + size.height // 2)],
                   check=False)
    time.sleep(0.3)
    subprocess.run(["xdotool", "click", "1"], check=False)


def main():
    panel = probe.window("Orris Hollows")
    toggle = None
    for acc in probe.walk(panel):
        role, name = acc.get_role_name(), acc.get_name()
        if role == "label" and name:
            print(f"label|{name}")
        elif role in ("push button", "toggle button", "check box") and name:
            print(f"button|{name}")
            if name == "Show detection details":
                toggle = acc
    if len(sys.argv) < 2 or sys.argv[1] != "details":
        return
    if toggle is None:
        sys.exit("no detection details button")
    # A panel still opening takes no clicks yet: try again while the card is not there.
    top = None
    for _ in range(3):
        click(toggle)
        top = wait_for(card, 1.5)
        if top is not None:
            break
    if top is None:
        sys.exit("the detection details did not open")
    for acc in probe.walk(top):
        if acc.get_role_name() == "label" and ": " in (acc.get_name() or ""):
            print(f"row|{acc.get_name()}")
    # Closed again, as Escape closes it, else as a click outside it does: the panel keeps the keys.
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    if wait_for(lambda: card() is None, 1.0) is None:
        click(toggle)
        if wait_for(lambda: card() is None, 2.0) is None:
            sys.exit("the detection details did not close")
    # The panel hears that its card closed a moment later; until then its Escape would close the
    # card's state rather than the panel.
    if wait_for(lambda: "checked" not in probe.states(toggle), 2.0) is None:
        sys.exit("the detection details button stayed on")


main()
