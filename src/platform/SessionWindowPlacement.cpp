#include "platform/SessionWindowPlacement.h"

#include "platform/DesktopSession.h"
#include "platform/wayland/KWinWindowPlacement.h"
#include "platform/wayland/SwayWindowPlacement.h"

namespace SessionWindowPlacement {

std::shared_ptr<WindowPlacement> make(const DesktopSession& session, std::shared_ptr<SwayEventStream> swayEvents) {
    // The compositor's rules and moves reach only windows it manages itself.
    if (!session.compositorManagesWindows()) {
        return std::make_shared<WindowPlacement>();
    }
    if (session.kind() == DesktopSession::Kind::sway) {
        return std::make_shared<SwayWindowPlacement>(session.swaySocket(), std::move(swayEvents));
    }
    return std::make_shared<KWinWindowPlacement>();
}

} // namespace SessionWindowPlacement
