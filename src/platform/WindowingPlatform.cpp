#include "platform/WindowingPlatform.h"

#include "platform/DesktopSession.h"
#include "platform/x11/X11Desktop.h"

namespace WindowingPlatform {

namespace {

QString noX11Display() {
    return QStringLiteral("no X11 display: set DISPLAY, or run inside a desktop session");
}

// QT_QPA_PLATFORM may list several platforms, tried in turn ("wayland;xcb").
bool namesWayland(const QByteArray& requested) {
    for (const QByteArray& entry : requested.split(';')) {
        if (entry.trimmed().startsWith("wayland")) {
            return true;
        }
    }
    return false;
}

} // namespace

Choice choose(const Session& session) {
    // A Wayland platform asked for in the environment is usually set for every Qt program of the
    // session (a common sway setup): this app's windows need X11 all the same.
    if (!session.requestedPlatform.isEmpty() && !namesWayland(session.requestedPlatform)) {
        // Any other choice of the user's stands (tests run offscreen this way); every X11 part
        // checks that it has a connection before it speaks.
        if (session.requestedPlatform.startsWith("xcb") && !session.x11DisplayReachable) {
            return {{}, noX11Display()};
        }
        return {};
    }
    if (session.x11DisplayReachable) {
        return {QByteArrayLiteral("xcb"), {}};
    }
    if (session.waylandSession || namesWayland(session.requestedPlatform)) {
        return {{},
                QStringLiteral("this Wayland session has no Xwayland (no X server answers on DISPLAY), and the "
                               "app's windows need one: turn Xwayland on in the compositor (sway: "
                               "\"xwayland enable\") and start the app again")};
    }
    return {{}, noX11Display()};
}

Session current(const DesktopSession& desktop) {
    Session session;
    session.requestedPlatform = qgetenv("QT_QPA_PLATFORM");
    session.waylandSession = desktop.isWayland();
    // Offscreen and other platforms without windows on a display need no X server.
    const bool needsX11 = session.requestedPlatform.isEmpty() || session.requestedPlatform.startsWith("xcb") ||
                          namesWayland(session.requestedPlatform);
    session.x11DisplayReachable = needsX11 && X11Desktop::displayReachable();
    return session;
}

} // namespace WindowingPlatform
