#pragma once

#include "platform/WindowPlacement.h"

// Placement under KWin on Xwayland: KWin places the panel where it asks, but hides the utility
// windows of an application that is not active, and an X11 application is not made active while a
// native Wayland window holds the keys: the panel would stay hidden. It is a normal window there,
// which KWin shows all the same.
class KWinWindowPlacement final : public WindowPlacement {
    Q_OBJECT
public:
    using WindowPlacement::WindowPlacement;

    Qt::WindowFlags panelWindowFlags() const override;
};
