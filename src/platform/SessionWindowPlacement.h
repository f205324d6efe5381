#pragma once

#include "platform/WindowPlacement.h"

#include <QString>

#include <memory>
#include <optional>

// The window placement of the running session, chosen once at start-up: sway's where the app's
// windows are on sway's Xwayland, KWin's on KWin's Xwayland, else the window manager's own (the
// null placement). Other wlroots compositors centre the panel as sway does but offer no way to
// place it: it opens where they put it.
class SwayEventStream;

namespace SessionWindowPlacement {

// What tells whether sway places the app's windows.
struct SwaySession {
    // The processes that serve SWAYSOCK's socket and WAYLAND_DISPLAY's; none where a variable is
    // unset or nothing answers on its socket.
    std::optional<qint64> swayProcess;
    std::optional<qint64> waylandProcess;
    // X11's window manager is a wlroots compositor's Xwayland, which ignores where windows ask to be.
    bool windowManagerIgnoresPlacement = false;
};

// Only when the sway that SWAYSOCK names is the compositor of this session: a SWAYSOCK left in the
// environment (sway's systemd import) under labwc or wayfire, or passed down to a compositor
// nested in sway, names another one, whose windows its rules and moves would not reach.
bool swayPlaces(const SwaySession& session);

// The process that listens on a Unix socket, as the kernel tells the client that connects;
// none when nothing answers at once. Never waits: a local socket connects at once or not at all.
std::optional<qint64> socketServerProcess(const QString& socketPath);

// The socket WAYLAND_DISPLAY names (a name in XDG_RUNTIME_DIR, or a path); empty when unset.
QString waylandSocketPath(const QString& waylandDisplay, const QString& runtimeFolder);

// On sway, `swayEvents` (may be null) tells the placement when sway reloads its configuration.
std::shared_ptr<WindowPlacement> make(std::shared_ptr<SwayEventStream> swayEvents = nullptr);

} // namespace SessionWindowPlacement
