#pragma once

#include "platform/WindowPlacement.h"

#include <memory>

class DesktopSession;
class SwayEventStream;

// The window placement of the running session, chosen once at start-up: sway's where the app's
// windows are on sway's Xwayland, KWin's on KWin's Xwayland, else the window manager's own (the
// null placement). Other wlroots compositors centre the panel as sway does but offer no way to
// place it: it opens where they put it.
namespace SessionWindowPlacement {

// On sway, `swayEvents` (may be null) tells the placement when sway reloads its configuration.
std::shared_ptr<WindowPlacement> make(const DesktopSession& session,
                                      std::shared_ptr<SwayEventStream> swayEvents = nullptr);

} // namespace SessionWindowPlacement
