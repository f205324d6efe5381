#pragma once

#include "app/StatusItemHosting.h"
#include "platform/DesktopSession.h"

#include <QIcon>
#include <QPoint>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;
class QWidget;
class StatusNotifierHostWatcher;
class StatusNotifierItem;
class X11TrayWatcher;

// The app's presence on the desktop, one of three: our own status-notifier item while a host of
// that D-Bus protocol runs (on any session), else an XEmbed tray icon while an X tray runs, else a
// small always-on-top capsule at the top centre of the primary screen. It follows the hosts as
// they come and go in any order: when one starts later (the usual race at login) the icon takes
// over from the capsule, and when the last ends the capsule comes back.
class StatusItemHost final : public StatusItemHosting {
    Q_OBJECT
public:
    explicit StatusItemHost(const DesktopSession& desktop, QObject* parent = nullptr);
    ~StatusItemHost() override;

    QRect anchorRect() const override;
    bool reportsPointerLeaving() const override { return !usesTray(); }
    void apply(const StatusItemPresentation& presentation) override;
    void setHovered(bool hovered) override;
    void showMenu(const StatusItemPresentation& presentation,
                  std::function<void(StatusItemMenuCommand)> onCommand) override;

    // Whether an icon stands for the app: the XEmbed one, or our item once a host took it.
    bool usesTray() const;
    bool isPresented() const override { return m_presented; }
    QWidget* capsule() const;

    static QIcon capsuleIcon(bool hovered = false);
    // The capsule window's geometry changed (the window manager's doing).
    void capsuleGeometryChanged();
    // The capsule drew a frame, or the tray took the icon.
    void markPresented();

private:
    // Shows the item that fits the hosts there are now, and removes the others once it stands.
    void followHosts();
    void showNotifierItem();
    void showTrayIcon();
    void showCapsule();
    void makeCapsule();
    // Puts the capsule at the top centre of the screen's free area.
    void placeCapsule();
    void removeNotifierItem();
    void removeTrayIcon();
    void removeCapsule();
    // A click on an icon whose host reports where (or the pointer, when it says 0,0).
    void trayClicked(QPoint at, Qt::MouseButton button);
    // A frame of the item's size around the point.
    static QRect frameAround(QPoint point);

    const DesktopSession m_desktop;
    StatusNotifierHostWatcher* m_hostWatcher = nullptr;
    StatusNotifierItem* m_notifierItem = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QPointer<QWidget> m_capsule;
    QRect m_capsuleFrame;
    // Where the capsule was put, and whether the window manager was asked once more for it.
    QRect m_capsuleHome;
    bool m_capsuleReplaced = false;
    X11TrayWatcher* m_trayWatcher = nullptr;
    StatusItemPresentation m_presentation;
    QPointer<QMenu> m_menu;
    // Where the tray icon was last clicked: the menu a right click asks for pops up there, on a
    // tray that does not report the icon's geometry.
    QPoint m_lastTrayClick;
    bool m_presented = false;
};
