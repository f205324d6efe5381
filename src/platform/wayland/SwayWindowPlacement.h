#pragma once

#include "platform/WindowPlacement.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

#include <memory>
#include <vector>

class SwayEventStream;
class SwayIpc;

// Placement under sway, which takes the panel (an X11 window on Xwayland) as a floating window:
// it centres every floating window it maps and centres it again whenever the window asks for
// another size, and ignores the place the window asks for.
//
// The panel is born at its place instead: sway runs its for_window rules when it maps a window,
// inside the same change as the map, so nothing is drawn before them. The rules are fixed, so they
// never pile up in sway however many places the panel takes: one puts a window whose role starts
// with rolePrefix at the origin, and one for each power of two along each direction moves it that
// far; the panel's role names the powers its place is made of ("orris-hollows-panel-1:r4:r32:d8:"
// is 36 to the right and 8 down). sway runs a rule once per window: the panel shows as a new
// window each time. A role is read only from windows the window manager already knows, so the new
// window is made when the old one hides, well before it shows.
//
// The rules are given to sway once, when the placement is made, and again each time sway says it
// reloaded its configuration (which drops them). sway has no way to take a rule back: they stay
// until its next reload, after the app has quit too, but match only windows with the panel's
// role. sway keeps one copy of rules it is given byte for byte again, so a second app's, or a
// restarted one's, add nothing; the number in the prefix changes whenever the rules do, so that
// an older app's rules, still in sway, never act on a newer panel.
//
// Before each showing sway is asked for its workspaces: a visible workspace's rect is the part of
// its output that the bars leave (and gaps, where set).
//
// A shown panel is moved and resized over the socket, in one command, so sway never centres it
// between the two. Nothing here waits for sway: the answers come back to the event loop.
class SwayWindowPlacement final : public WindowPlacement {
    Q_OBJECT
public:
    static inline const QByteArray rolePrefix = QByteArrayLiteral("orris-hollows-panel-1:");
    // Places up to 2^15 - 1 each way: the whole range of X11 coordinates.
    static constexpr int placeBits = 15;

    // `events` (may be null) tells when sway reloads its configuration; the placement opens it.
    explicit SwayWindowPlacement(const QString& socketPath, std::shared_ptr<SwayEventStream> events = nullptr,
                                 QObject* parent = nullptr);
    ~SwayWindowPlacement() override;

    std::optional<QRect> usableArea(const QRect& screenGeometry) const override;
    void prepare(std::function<void()> ready) override;
    bool needsNewWindowForEachShowing() const override { return true; }
    void placeBeforeShowing(QWindow* window, const QRect& frame) override;
    bool placeShown(QWindow* window, const QRect& frame, Placed placed) override;

    // The command line that sets up the rules (for_window commands, separated by ";").
    static QByteArray placementRules();
    // The role that has the rules put a window's outer top-left corner at `topLeft`.
    static QByteArray roleFor(const QPoint& topLeft);
    // The command that gives the window with this X11 id the frame, in one change.
    static QByteArray frameCommand(quint64 windowId, const QRect& frame);
    // The rects of the visible workspaces in a GET_WORKSPACES answer; none when it is no such answer.
    static std::optional<QList<QRect>> visibleWorkspaceAreas(const QByteArray& answer);

private:
    void giveRules();
    void workspacesAnswered(const std::optional<QByteArray>& answer);

    SwayIpc* m_ipc;
    std::shared_ptr<SwayEventStream> m_events;
    // The visible workspaces' rects, as sway last gave them.
    QList<QRect> m_areas;
    // Those waiting for the answer under way.
    std::vector<std::function<void()>> m_waiting;
};
