#!/usr/bin/python3
"""Reads what the open panel says about the context through AT-SPI, as a screen reader would.

  panel_details.py             prints the panel's labels and buttons ("label|Terminal")
  panel_details.py details     also opens the detection details with the info button's accessible
                               action and prints their rows ("row|App: Terminal"), then closes them
Exit status 1 (with the reason on stderr) when the panel or its details cannot be read.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_probe as probe  # noqa: E402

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


def main():
    panel = probe.window("Orris Hollows")
    toggle = None
    for acc in probe.walk(panel):
        role, name = probe.role_name(acc), acc.get_name()
        if role == "label" and name:
            print(f"label|{name}")
        elif role in ("push button", "toggle button", "check box") and name:
            print(f"button|{name}")
            if name in ("Show detection details", "Hide detection details"):
                # The info button is checkable: a check box to AT-SPI. Named "Hide" while they are
                # open (a reader that asks again finds them so).
                toggle = acc
    if len(sys.argv) < 2 or sys.argv[1] != "details":
        return
    if toggle is None:
        sys.exit("no detection details button")
    # A panel still opening may not take the action yet: try again while the card is not there.
    top = card()
    for _ in range(3):
        if top is not None:
            break
        toggle.get_action_iface().do_action(0)
        top = wait_for(card, 1.5)
    if top is None:
        sys.exit("the detection details did not open")
    for acc in probe.walk(top):
        if probe.role_name(acc) == "label" and ": " in (acc.get_name() or ""):
            print(f"row|{acc.get_name()}")
    # Closed again, as Escape closes it, else by the button: the panel keeps the keys.
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    if wait_for(lambda: card() is None, 1.0) is None:
        toggle.get_action_iface().do_action(0)
        if wait_for(lambda: card() is None, 2.0) is None:
            sys.exit("the detection details did not close")
    # The panel hears that its card closed a moment later; until then its Escape would close the
    # card's state rather than the panel.
    if wait_for(lambda: "checked" not in probe.states(toggle), 2.0) is None:
        sys.exit("the detection details button stayed on")


main()
