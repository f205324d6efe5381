#pragma once

#include <QObject>
#include <QRect>
#include <Qt>

#include <functional>
#include <optional>

class QWindow;

// Where the session puts the app's floating window (the panel), and how it is asked to: one
// placement for the session, chosen at start-up (SessionWindowPlacement). This class is the null
// placement: it asks the session for nothing and leaves the window to its window manager, to
// which the window gives its geometry itself, as any X11 window does.
class WindowPlacement : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowPlacement() override;

    // The kind of window the panel is: a frameless utility window that stays above the others.
    virtual Qt::WindowFlags panelWindowFlags() const;

    // The part of a screen (its geometry, in the desktop's coordinates) that windows may take, as
    // the session last said: what its bars and panels leave. None where the session says nothing
    // beyond what X11 tells.
    virtual std::optional<QRect> usableArea(const QRect& screenGeometry) const;

    // Gets the session ready to place a window that is about to show: brings usableArea up to
    // date and sets up what placeBeforeShowing needs. Calls `ready` once, when that is done (or
    // could not be); at once where nothing is asked.
    virtual void prepare(std::function<void()> ready);

    // Whether the window must be a new X11 window each time it shows: the session's rules for
    // placing it run once in a window's life.
    virtual bool needsNewWindowForEachShowing() const;

    // A window about to be mapped (its native window made) is to be born with this frame (the
    // window also sets its geometry itself, as before any mapping).
    virtual void placeBeforeShowing(QWindow* window, const QRect& frame);

    // Whether the session did what it was asked.
    using Placed = std::function<void(bool placed)>;
    // Asks the session to give a shown window this frame; `placed` hears its answer later, on the
    // event loop. False when nothing was asked (the null answer, or the session cannot be reached
    // now), and `placed` is not called: the window asks its window manager itself, as it does
    // when the session answers that it could not.
    virtual bool placeShown(QWindow* window, const QRect& frame, Placed placed);
};
