#!/usr/bin/python3
"""Saves the whole screen of a Wayland compositor as a PNG file, through the compositor's own
screenshot interface on the session bus.

  wayland_screenshot.py kwin OUT.png    org.kde.KWin.ScreenShot2 (KWin started with
                                        KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1)
  wayland_screenshot.py gnome OUT.png   org.gnome.Shell.Screenshot, which answers the owner of
                                        org.gnome.Screenshot (the name the screenshot tool takes)

Exit status 1 with the reason on stderr.
"""
import os
import struct
import sys
import threading
import zlib

import dbus


def write_png(path, width, height, rows):
    """rows: one bytes object of RGB pixels per row."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(chunk(b"IEND", b""))


def kwin(path):
    bus = dbus.SessionBus()
    shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
    read_end, write_end = os.pipe()
    chunks = []

    def reader():
        with os.fdopen(read_end, "rb") as pipe:
            chunks.append(pipe.read())

    thread = threading.Thread(target=reader)
    thread.start()
    try:
        meta = shot.CaptureWorkspace({"native-resolution": True}, dbus.types.UnixFd(write_end))
    finally:
        os.close(write_end)
    thread.join()
    data = b"".join(chunks)
    width, height, stride, fmt = (int(meta[key]) for key in ("width", "height", "stride", "format"))
    if len(data) < stride * height:
        sys.exit(f"wayland_screenshot: KWin sent {len(data)} bytes for {width}x{height}")
    # QImage formats: 4, 5, 6 are 32-bit 0xAARRGGBB words (B G R A in memory here); 17, 18, 19 R G B A.
    if fmt in (4, 5, 6):
        order = (2, 1, 0)
    elif fmt in (17, 18, 19):
        order = (0, 1, 2)
    else:
        sys.exit(f"wayland_screenshot: KWin sent QImage format {fmt}")
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        for channel, source in enumerate(order):
            rgb[channel::3] = line[source::4]
        rows.append(bytes(rgb))
    write_png(path, width, height, rows)


def gnome(path):
    bus = dbus.SessionBus()
    if bus.request_name("org.gnome.Screenshot", dbus.bus.NAME_FLAG_DO_NOT_QUEUE) not in (
            dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER, dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
        sys.exit("wayland_screenshot: another program owns org.gnome.Screenshot")
    shot = dbus.Interface(bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
                          "org.gnome.Shell.Screenshot")
    success, _ = shot.Screenshot(False, False, os.path.abspath(path))
    if not success:
        sys.exit("wayland_screenshot: GNOME Shell took no screenshot")


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("kwin", "gnome"):
        sys.exit(__doc__)
    try:
        {"kwin": kwin, "gnome": gnome}[sys.argv[1]](sys.argv[2])
    except dbus.DBusException as error:
        sys.exit(f"wayland_screenshot: {error.get_dbus_name()}: {error.get_dbus_message()}")


if __name__ == "__main__":
    main()
