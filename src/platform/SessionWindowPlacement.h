#pragma once

#include "platform/WindowPlacement.h"

#include <memory>

// The window placement of the running session, chosen once at start-up: sway's where the app's
// windows are on sway's Xwayland, KWin's on KWin's Xwayland, else the window manager's own (the
// null placement). Other wlroots compositors centre the panel as sway does but offer no way to
// place it: it opens where they put it.
namespace SessionWindowPlacement {

std::shared_ptr<WindowPlacement> make();

} // namespace SessionWindowPlacement
