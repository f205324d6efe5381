#include "platform/SessionWindowPlacement.h"

#include "platform/wayland/KWinWindowPlacement.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwaySocket.h"
#include "platform/wayland/SwayWindowPlacement.h"
#include "platform/x11/X11Desktop.h"

#include <sys/socket.h>
#include <unistd.h>

namespace SessionWindowPlacement {

bool swayPlaces(const SwaySession& session) {
    // A process in another namespace reads as 0: unknown, so no match.
    return session.windowManagerIgnoresPlacement && session.swayProcess && session.waylandProcess &&
           *session.swayProcess > 0 && *session.swayProcess == *session.waylandProcess;
}

std::optional<qint64> socketServerProcess(const QString& socketPath) {
    const int fd = SwaySocket::connectTo(socketPath);
    if (fd < 0) {
        return std::nullopt;
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
    ::close(fd);
    return known ? std::optional<qint64>(credentials.pid) : std::nullopt;
}

QString waylandSocketPath(const QString& waylandDisplay, const QString& runtimeFolder) {
    if (waylandDisplay.isEmpty() || waylandDisplay.startsWith(u'/')) {
        return waylandDisplay;
    }
    return runtimeFolder.isEmpty() ? QString() : runtimeFolder + u'/' + waylandDisplay;
}

std::shared_ptr<WindowPlacement> make(std::shared_ptr<SwayEventStream> swayEvents) {
    if (const QString socket = SwayIpc::sessionSocketPath(); !socket.isEmpty()) {
        SwaySession session;
        session.windowManagerIgnoresPlacement = X11Desktop::windowManagerIgnoresPlacement();
        if (session.windowManagerIgnoresPlacement) {
            session.swayProcess = socketServerProcess(socket);
            session.waylandProcess = socketServerProcess(
                waylandSocketPath(qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("XDG_RUNTIME_DIR")));
        }
        if (swayPlaces(session)) {
            return std::make_shared<SwayWindowPlacement>(socket, std::move(swayEvents));
        }
    }
    if (X11Desktop::isXwayland() && X11Desktop::windowManagerName() == "KWin") {
        return std::make_shared<KWinWindowPlacement>();
    }
    return std::make_shared<WindowPlacement>();
}

} // namespace SessionWindowPlacement
