/*
 * Gives the panel window's flags: a normal, frameless window kept on top.
 */
#include "platform/wayland/KWinWindowPlacement.h"

Qt::WindowFlags KWinWindowPlacement::panelWindowFlags() const {
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
}
