#!/usr/bin/python3
"""Holds a remote-desktop session with GNOME Shell for as long as the test session runs.

  gnome_remote_desktop.py READY_FILE KEYS_FIFO

Its virtual keyboard gives the headless seat a keyboard: without one, Wayland clients that read
the clipboard through a surface of their own (wl-paste) find no keyboard and give up. An Escape on
that keyboard leaves the overview the shell starts in. READY_FILE is written once the overview
has gone. Then each line written to the named pipe KEYS_FIFO is a list of Linux key codes,
pressed in order and released in reverse (56 15 is Alt+Tab), typed on that keyboard, which the
shell's own key bindings see. The session lasts until this program is ended. Exit status 1 with
the reason on stderr.
"""
import os
import sys
import time

import dbus

KEY_ESC = 1
KEY_LEFTSHIFT = 42


def wait_for_name(bus, name, seconds):
    deadline = time.monotonic() + seconds
    while not bus.name_has_owner(name):
        if time.monotonic() > deadline:
            sys.exit(f"gnome_remote_desktop: {name} did not appear on the session bus")
        time.sleep(0.05)


def overview_active(bus):
    shell = bus.get_object("org.gnome.Shell", "/org/gnome/Shell")
    return bool(shell.Get("org.gnome.Shell", "OverviewActive", dbus_interface="org.freedesktop.DBus.Properties"))


def press(session, codes):
    for code in codes:
        session.NotifyKeyboardKeycode(dbus.UInt32(code), True)
        time.sleep(0.03)
    for code in reversed(codes):
        session.NotifyKeyboardKeycode(dbus.UInt32(code), False)
        time.sleep(0.03)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    bus = dbus.SessionBus()
    wait_for_name(bus, "org.gnome.Mutter.RemoteDesktop", 30)
    remote = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                            "org.gnome.Mutter.RemoteDesktop")
    path = remote.CreateSession()
    session = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                             "org.gnome.Mutter.RemoteDesktop.Session")
    session.Start()
    # GNOME Shell 45 and later give the seat a keyboard once its first key is pressed, not when
    # the session starts (and the headless shell may start outside the overview, with no Escape to
    # press): a Shift alone changes nothing.
    press(session, [KEY_LEFTSHIFT])
    # The shell may still be running its start-up into the overview: press until it has left.
    deadline = time.monotonic() + 20
    while overview_active(bus):
        if time.monotonic() > deadline:
            sys.exit("gnome_remote_desktop: the shell stayed in its overview")
        press(session, [KEY_ESC])
        time.sleep(0.2)
    if not os.path.exists(sys.argv[2]):
        os.mkfifo(sys.argv[2])
    with open(sys.argv[1], "w") as ready:
        ready.write("ready\n")
    while True:
        # Opening blocks until a writer comes; its lines end with its close.
        with open(sys.argv[2]) as fifo:
            for line in fifo:
                try:
                    codes = [int(word) for word in line.split()]
                except ValueError:
                    print(f"gnome_remote_desktop: not key codes: {line!r}", file=sys.stderr)
                    continue
                press(session, codes)


if __name__ == "__main__":
    main()
