#!/usr/bin/python3
"""Reads what the open panel says about the context through AT-SPI, as a screen reader would.

  panel_details.py             prints the panel's header summary and the names of its prompt tiles
  panel_details.py details     also opens the detection details and prints their rows ("App: Terminal")
Exit status 1 (with the reason on stderr) when the panel or its details cannot be read.
"""
import os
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
        elif role == "push button" and name:
            print(f"button|{name}")
            if name == "Show detection details":
                toggle = acc
    if len(sys.argv) < 2 or sys.argv[1] != "details":
        return
    if toggle is None:
        sys.exit("no detection details button")
    toggle.get_action_iface().do_action(0)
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
