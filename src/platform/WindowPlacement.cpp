#include "platform/WindowPlacement.h"

WindowPlacement::~WindowPlacement() = default;

Qt::WindowFlags WindowPlacement::panelWindowFlags() const {
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}

std::optional<QRect> WindowPlacement::usableArea(const QRect& screenGeometry) const {
    Q_UNUSED(screenGeometry);
    return std::nullopt;
}

void WindowPlacement::prepare(std::function<void()> ready) {
    if (ready) {
        ready();
    }
}

bool WindowPlacement::needsNewWindowForEachShowing() const {
    return false;
}

void WindowPlacement::placeBeforeShowing(QWindow* window, const QRect& frame) {
    Q_UNUSED(window);
    Q_UNUSED(frame);
}

bool WindowPlacement::placeShown(QWindow* window, const QRect& frame, Placed placed) {
    Q_UNUSED(window);
    Q_UNUSED(frame);
    Q_UNUSED(placed);
    return false;
}
