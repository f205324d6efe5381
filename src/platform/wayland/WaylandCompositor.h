#pragma once

#include <QString>

#include <functional>
#include <optional>

// Which compositor runs the session, as far as its environment tells. The app's windows are on
// Xwayland; what X11 cannot see (the focused native window, a key pressed over it) has to come
// from the compositor's own interface, and each compositor offers a different one.
namespace WaylandCompositor {

enum class Kind {
    // Not a Wayland session: X11 tells everything.
    none,
    // sway: i3 IPC on $SWAYSOCK.
    sway,
    // KDE Plasma's KWin: scripts and kglobalaccel over D-Bus.
    kwin,
    // GNOME Shell: only through the extension the project ships.
    gnomeShell,
    // Another compositor (wlroots-based ones offer the foreign toplevel protocol).
    other,
};

using EnvironmentVariable = std::function<std::optional<QString>(const QString& name)>;

// From WAYLAND_DISPLAY, XDG_SESSION_TYPE, SWAYSOCK and XDG_CURRENT_DESKTOP.
Kind detect(const EnvironmentVariable& variable);

} // namespace WaylandCompositor
