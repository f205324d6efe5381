#!/usr/bin/python3
"""Calls the Orris Hollows extension's bridge in GNOME Shell as one client of the session bus.

  shell_bridge_client.py STEP...

Each step, in order, on one connection, prints one line: the step, then "ok" and the answer, or
"error" and the D-Bus error's name.
  own           asks for the app's bus name, failing at once when someone holds it
                (RequestName's answer: 1 owner, 3 held by another)
  take-over     the same, and asks to replace the owner
  release       gives the name up (ReleaseName's answer)
  WatchFocus, UnwatchFocus
  GrabAccelerator=ACCELERATOR
  UngrabAccelerator=ACTION      a number, or "last": the last action a grab answered
  watchers=COUNT  waits (30 s at most) until the bridge tells the focus to COUNT clients, as the
                  tests' probe in the shell counts them; the answer is the last count
Exit status 2 for a step it does not know.
"""
import sys
import time

from gi.repository import Gio, GLib

APP_BUS_NAME = "app.orris_hollows.OrrisHollows"
BRIDGE_PATH = "/app/orris_hollows/ShellBridge"
BRIDGE_INTERFACE = "app.orris_hollows.ShellBridge1"
PROBE_PATH = "/app/orris_hollows/E2EProbe"
PROBE_INTERFACE = "app.orris_hollows.E2EProbe"
DO_NOT_QUEUE = 4
REPLACE_EXISTING = 2


def call(bus, destination, path, interface, method, parameters):
    return bus.call_sync(destination, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE, 10000,
                         None)


def bus_call(bus, method, parameters):
    return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, parameters)


def bridge_watchers(bus, expected):
    deadline = time.monotonic() + 30
    while True:
        count = call(bus, "org.gnome.Shell", PROBE_PATH, PROBE_INTERFACE, "BridgeWatchers", None).unpack()[0]
        if count == expected or time.monotonic() > deadline:
            return GLib.Variant("(i)", (count,))
        time.sleep(0.05)


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    last_action = 0
    for step in sys.argv[1:]:
        method, _, argument = step.partition("=")
        try:
            if method == "own":
                answer = bus_call(bus, "RequestName", GLib.Variant("(su)", (APP_BUS_NAME, DO_NOT_QUEUE)))
            elif method == "take-over":
                answer = bus_call(bus, "RequestName",
                                  GLib.Variant("(su)", (APP_BUS_NAME, DO_NOT_QUEUE | REPLACE_EXISTING)))
            elif method == "release":
                answer = bus_call(bus, "ReleaseName", GLib.Variant("(s)", (APP_BUS_NAME,)))
            elif method in ("WatchFocus", "UnwatchFocus"):
                answer = call(bus, "org.gnome.Shell", BRIDGE_PATH, BRIDGE_INTERFACE, method, None)
            elif method == "GrabAccelerator":
                answer = call(bus, "org.gnome.Shell", BRIDGE_PATH, BRIDGE_INTERFACE, method,
                              GLib.Variant("(s)", (argument,)))
                last_action = answer.unpack()[0]
            elif method == "watchers":
                answer = bridge_watchers(bus, int(argument))
            elif method == "UngrabAccelerator":
                action = last_action if argument == "last" else int(argument)
                answer = call(bus, "org.gnome.Shell", BRIDGE_PATH, BRIDGE_INTERFACE, method,
                              GLib.Variant("(u)", (action,)))
            else:
                print(f"shell_bridge_client: unknown step {step}", file=sys.stderr)
                return 2
        except GLib.Error as error:
            print(f"{step} error {Gio.DBusError.get_remote_error(error) or error.message}", flush=True)
            continue
        values = answer.unpack()
        print(f"{step} ok {values[0] if len(values) == 1 else ''}".rstrip(), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
