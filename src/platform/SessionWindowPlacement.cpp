#include "platform/SessionWindowPlacement.h"

#include "platform/wayland/KWinWindowPlacement.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/wayland/SwayWindowPlacement.h"
#include "platform/x11/X11Desktop.h"

namespace SessionWindowPlacement {

std::shared_ptr<WindowPlacement> make() {
    if (const QString socket = SwayIpc::sessionSocketPath();
        !socket.isEmpty() && X11Desktop::windowManagerIgnoresPlacement()) {
        return std::make_shared<SwayWindowPlacement>(socket);
    }
    if (X11Desktop::isXwayland() && X11Desktop::windowManagerName() == "KWin") {
        return std::make_shared<KWinWindowPlacement>();
    }
    return std::make_shared<WindowPlacement>();
}

} // namespace SessionWindowPlacement
