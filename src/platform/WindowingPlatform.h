#pragma once

#include <QByteArray>
#include <QString>

class DesktopSession;

// Which Qt platform the app's windows run on, chosen before the application object exists. The
// windows are X11 windows everywhere: their placement, focus return, input shape, hot key and the
// active-window reader speak X11. On a Wayland session that means Xwayland, chosen on purpose,
// since Qt would otherwise pick its own Wayland platform wherever qt6-wayland is installed, and
// none of those X11 parts would have a connection to work with.
namespace WindowingPlatform {

struct Session {
    // QT_QPA_PLATFORM as the user set it; empty when unset.
    QByteArray requestedPlatform;
    // The desktop is a Wayland compositor.
    bool waylandSession = false;
    // Whether an X server (Xwayland on a Wayland session) answers on $DISPLAY.
    bool x11DisplayReachable = false;
};

struct Choice {
    // The platform to hand Qt; empty to leave Qt's choice as the user made it.
    QByteArray platform;
    // Set when the app cannot start: what to tell the user, on one line.
    QString refusal;
};

Choice choose(const Session& session);

// The session on `desktop`, as the environment tells it (asks the X server whether it answers).
Session current(const DesktopSession& desktop);

} // namespace WindowingPlatform
