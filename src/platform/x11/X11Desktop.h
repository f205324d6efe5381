#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRect>

#include <array>
#include <optional>

class QScreen;
class QSocketNotifier;
class QWindow;
struct xcb_connection_t;

// Small questions and requests to the X server about the desktop around our windows. Every
// function does nothing (or answers false) when the app does not run on X11, as under the
// offscreen platform in tests.
namespace X11Desktop {

// Whether the X server is Xwayland: the desktop is a Wayland session, whose own windows X11 does
// not see.
bool isXwayland();
// The same question on a connection of the caller's.
bool isXwayland(xcb_connection_t* connection);
// The window manager's name as it gives it (_NET_WM_NAME of its check window); empty without one.
QByteArray windowManagerName();
// Marks a window that is not mapped yet as above the others, on every desktop and left out of
// taskbars and pagers, so the window manager maps it that way.
void prepareFloatingWindow(QWindow* window);
// Asks the server now, without waiting, for the names that making a floating window (the checks
// above and prepareFloatingWindow, requestAllDesktops, refuseKeyboardFocus) uses: their answers are
// read when first needed, by which time they have come, rather than one round trip after another.
void prepareFloatingWindows();
// Asks the window manager to show a mapped window on every desktop. Some window managers read
// the desktop only from this request, not from the property set before mapping.
void requestAllDesktops(QWindow* window);
// Sets a window's role (WM_WINDOW_ROLE), which window managers' rules can match.
void setWindowRole(QWindow* window, const QByteArray& role);
// Learns the role's atom now (one round trip), so that setWindowRole waits for no answer later.
void prepareWindowRole();
// Lets a window take input over its whole area, whatever its size is now or becomes, in place of
// the fixed rectangle Qt gives a window that stops being transparent for input (the size the
// native window had at that moment, which later resizes leave as it was).
void resetInputShape(QWindow* window);
// Sends the requests waiting in the app's connection now, rather than when the event loop next
// waits: work that follows can then run while the server and window manager answer them.
void flush();
// Whether a system tray host runs on the default screen (the owner of _NET_SYSTEM_TRAY_S<n>).
bool trayAvailable();
// Keeps a window that is not mapped yet from ever taking the keyboard: no input hint and no
// WM_TAKE_FOCUS among its protocols (which Qt always offers, and which some window managers take
// as a wish to be made active on a click).
void refuseKeyboardFocus(QWindow* window);
// Whether the keyboard focus rests on no window that can hold it: the window manager names no
// active window, or one of `cannotHold` (a window that is going away, or one of ours that takes no
// keys); without a window manager, the input focus is on none of them and on some window.
bool focusIsNowhere(const QList<quint32>& cannotHold);
// Gives the keyboard back to a window of another application that is still shown, the way a
// pager asks the window manager (a request from an application could be refused as focus
// stealing), with the server's current time; without a window manager, sets the input focus
// itself. False when the window is gone or not viewable.
bool activateOtherWindow(quint32 window);
// The part of a screen (its geometry in the desktop's coordinates, at that pixel ratio) that the
// docks and bars leave free, read from their struts, when the window manager publishes no work
// area of its own (as i3 does not); none when it does, or when that cannot be read.
std::optional<QRect> areaLeftByDocks(const QRect& screenGeometry, qreal devicePixelRatio);
// One dock's reservation: the twelve values of _NET_WM_STRUT_PARTIAL (left, right, top, bottom
// widths, then the first and last pixel along each edge's band).
using Strut = std::array<quint32, 12>;
// What the struts leave of a screen (in the root window's pixels, the root being that size): each
// edge's band takes from the screen only where it meets it, as a bar along the bottom of a taller
// screen beside this one does not.
QRect areaLeftByStruts(const QRect& screen, const QSize& rootSize, const QList<Strut>& struts);
// The screen's available geometry as Qt reports it, less what the docks reserve where the window
// manager does not say (areaLeftByDocks).
QRect availableGeometry(const QScreen* screen);

} // namespace X11Desktop

// Follows the system tray's selection owner on a private connection: a tray host that starts
// announces itself with a MANAGER message on the root window; one that ends destroys its window.
class X11TrayWatcher : public QObject {
    Q_OBJECT
public:
    explicit X11TrayWatcher(QObject* parent = nullptr);
    ~X11TrayWatcher() override;

    bool isConnected() const { return m_connection != nullptr; }
    bool trayAvailable() const { return m_owner != 0; }

signals:
    void trayAvailabilityChanged(bool available);

private:
    void readEvents();
    void updateOwner();

    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    quint32 m_root = 0;
    quint32 m_selection = 0;
    quint32 m_managerAtom = 0;
    quint32 m_owner = 0;
};

namespace X11Desktop {
// Whether an X server answers on $DISPLAY; asked before the application starts.
bool displayReachable();
} // namespace X11Desktop
