/*
 * Works out which desktop session the app runs in, in two steps so the decision can be checked on
 * plain evidence. gather reads environment variables and, when SWAYSOCK is set, asks both the sway
 * socket and the Wayland socket which process serves them. decide turns that evidence into a Kind.
 * detect chains the two and logs when SWAYSOCK was passed over.
 */
#include "platform/DesktopSession.h"

#include "model/AppLog.h"
#include "platform/wayland/SwaySocket.h"

#include <sys/socket.h>
#include <unistd.h>

DesktopSession DesktopSession::decide(const Evidence& evidence) {
    DesktopSession session;
    if (!evidence.waylandSession) {
        return session;
    }
    // Only the sway that serves this display; a process in another namespace reads as 0: unknown.
    const bool swayServes = evidence.swayProcess && evidence.waylandProcess && *evidence.swayProcess > 0 &&
                            *evidence.swayProcess == *evidence.waylandProcess;
    if (swayServes) {
        session.m_kind = Kind::sway;
        session.m_swaySocket = evidence.swaySocket;
        return session;
    }
    session.m_ignoredSwaySocket = evidence.swaySocket;
    session.m_kind = Kind::otherWayland;
    // The first KDE or GNOME entry wins, compared case-insensitively: "ubuntu:GNOME" gives
    // gnomeShell, and no match stays otherWayland.
    for (const QString& desktop : evidence.currentDesktops) {
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) {
            session.m_kind = Kind::kwin;
            break;
        }
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) {
            session.m_kind = Kind::gnomeShell;
            break;
        }
    }
    return session;
}

DesktopSession::Evidence DesktopSession::gather(const EnvironmentVariable& variable) {
    const auto value = [&variable](const char* name) {
        return variable ? variable(QString::fromLatin1(name)).value_or(QString()) : QString();
    };
    Evidence evidence;
    const QString waylandDisplay = value("WAYLAND_DISPLAY");
    // Either a non-empty WAYLAND_DISPLAY or XDG_SESSION_TYPE equal to wayland in any case marks a
    // Wayland session.
    evidence.waylandSession = !waylandDisplay.isEmpty() ||
                              value("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    if (!evidence.waylandSession) {
        return evidence;
    }
    evidence.swaySocket = value("SWAYSOCK");
    evidence.currentDesktops = value("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    // Without SWAYSOCK both pids stay empty, so decide can never choose sway.
    if (!evidence.swaySocket.isEmpty()) {
        evidence.swayProcess = socketServerProcess(evidence.swaySocket);
        evidence.waylandProcess = socketServerProcess(waylandSocketPath(waylandDisplay, value("XDG_RUNTIME_DIR")));
    }
    return evidence;
}

DesktopSession DesktopSession::detect(const EnvironmentVariable& variable) {
    const DesktopSession session = decide(gather(variable));
    if (!session.ignoredSwaySocket().isEmpty()) {
        qCInfo(lcContext).noquote() << "SWAYSOCK names no sway of this session; passed over desktop=" +
                                           kindName(session.kind());
    }
    return session;
}

bool DesktopSession::windowManagerIgnoresPlacement() const {
    return m_windowManager == "wlroots wm";
}

// Under sway the answer follows windowManagerIgnoresPlacement. Both compare the stored
// window-manager name exactly, case included.
bool DesktopSession::compositorManagesWindows() const {
    switch (m_kind) {
    case Kind::sway:
        return windowManagerIgnoresPlacement();
    case Kind::kwin:
        return m_windowManager == "KWin";
    case Kind::x11:
    case Kind::gnomeShell:
    case Kind::otherWayland:
        return false;
    }
    return false;
}

QString DesktopSession::kindName(Kind kind) {
    switch (kind) {
    case Kind::x11:
        return QStringLiteral("X11");
    case Kind::sway:
        return QStringLiteral("sway");
    case Kind::kwin:
        return QStringLiteral("KWin");
    case Kind::gnomeShell:
        return QStringLiteral("GNOME Shell");
    case Kind::otherWayland:
        return QStringLiteral("another Wayland compositor");
    }
    return {};
}

QString DesktopSession::waylandSocketPath(const QString& waylandDisplay, const QString& runtimeFolder) {
    // An absolute WAYLAND_DISPLAY is used as is. "wayland-0" under "/run/user/1000" becomes
    // "/run/user/1000/wayland-0", and with no runtime folder the path is empty.
    if (waylandDisplay.isEmpty() || waylandDisplay.startsWith(u'/')) {
        return waylandDisplay;
    }
    return runtimeFolder.isEmpty() ? QString() : runtimeFolder + u'/' + waylandDisplay;
}

std::optional<qint64> DesktopSession::socketServerProcess(const QString& socketPath) {
    const int fd = SwaySocket::connectTo(socketPath);
    if (fd < 0) {
        return std::nullopt;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The descriptor is closed whether or not the query succeeded. A pid of 0, from a server in
    // another pid namespace, is passed on and rejected in decide.
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
    ::close(fd);
    return known ? std::optional<qint64>(credentials.pid) : std::nullopt;
}
