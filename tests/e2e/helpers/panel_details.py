#!/usr/bin/python3
"""Reads what the open panel says about the context through AT-SPI, as a screen reader would.

  panel_details.py             prints the panel's header summary and the names of its prompt tiles
  panel_details.py details     also opens the detection details and prints their rows ("App: Terminal")
Exit status 1 (with the reason on stderr) when the panel or its details cannot be read.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_probe as probe  # noqa: E402


def main():
    panel = probe.window("Orris Hollows")
    toggle = None
    for acc in probe.walk(panel):
        role, name = acc.get_role_name(), acc.get_name()
        if role == "label" and name:
            print(f"label|{name}")
        # The details' button stays down while they are open: Qt tells it as a check box.
        elif role in ("push button", "check box") and name:
            print(f"button|{name}")
            if name in ("Show detection details", "Hide detection details"):
                toggle = acc
    if len(sys.argv) < 2 or sys.argv[1] != "details":
        return
    if toggle is None:
        sys.exit("no detection details button")
    # Qt's "Toggle" action flips the button without clicking it, and the details open on a click:
    # give the button the keyboard and press Space, as a keyboard user does.
    if toggle.get_name() == "Show detection details":
        action = toggle.get_action_iface()
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        if "SetFocus" not in names:
            sys.exit(f"the detection details button offers no focus action: {names}")
        action.do_action(names.index("SetFocus"))
        time.sleep(0.2)
        subprocess.run(["xdotool", "key", "space"], check=False)
    for _ in range(50):
        root = probe.app()
        for i in range(root.get_child_count()):
            top = root.get_child_at_index(i)
            if top is not None and top.get_name() == "Current environment" and "showing" in probe.states(top):
                for acc in probe.walk(top):
                    if acc.get_role_name() == "label" and ": " in (acc.get_name() or ""):
                        print(f"row|{acc.get_name()}")
                return
        time.sleep(0.1)
    sys.exit("the detection details did not open")


main()
