#include "app/StatusItemHost.h"

#include "app/IdleMemoryRelease.h"
#include "platform/tray/StatusNotifierHostWatcher.h"
#include "platform/tray/StatusNotifierItem.h"
#include "platform/x11/X11CompositorProbe.h"
#include "platform/x11/X11Desktop.h"
#include "widgets/accessibility/AccessibleText.h"
#include "widgets/accessibility/WindowAccessibility.h"
#include "widgets/IslandDesignTokens.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

const QColor pillColor = IslandDesignTokens::Brand::accent;
constexpr QSize capsuleWindowSize(38, 24);

QRectF outerCapsuleRect(const QRectF& bounds) {
    return QRectF(bounds.center().x() - 16, bounds.center().y() - 8, 32, 16);
}

void paintCapsule(QPainter& painter, const QRectF& bounds, bool hovered) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = outerCapsuleRect(bounds);
    QPainterPath outerPath;
    outerPath.addRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    painter.fillPath(outerPath,
                     hovered ? IslandDesignTokens::Surface::capsuleHovered : IslandDesignTokens::Surface::capsule);
    painter.setPen(QPen(IslandDesignTokens::whiteAlpha(hovered ? 140 : 90), 1));
    painter.drawPath(outerPath);
    const QRectF inner(bounds.center().x() - 8, bounds.center().y() - 3, 16, 6);
    QPainterPath glow;
    glow.addRoundedRect(inner.adjusted(-2, -2, 2, 2), 5, 5);
    QColor glowColor = pillColor;
    glowColor.setAlphaF(hovered ? 0.45f : 0.25f);
    painter.fillPath(glow, glowColor);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, 3, 3);
    painter.fillPath(innerPath, pillColor);
}

// The capsule's picture at the sizes tray hosts ask for, each drawn at its size.
QList<QImage> trayIconPictures() {
    QList<QImage> pictures;
    for (const int size : {16, 22, 24, 32, 48}) {
        QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.scale(size / 38.0, size / 38.0);
        paintCapsule(painter, QRectF(0, 0, 38, 38), false);
        painter.end();
        pictures.append(picture);
    }
    return pictures;
}

// Qt decides once per process, when its first tray icon is made, whether tray icons go to a
// status-notifier host on the bus or to the XEmbed tray, and asks the bus itself. Making one while
// we know that no host runs settles it on XEmbed before a panel that starts later can race us: it
// may take the X tray's selection before its host is registered, or after.
void settleQtTrayIconsOnXEmbed() {
    static bool settled = false;
    if (!settled) {
        settled = true;
        QSystemTrayIcon settle;
    }
}

QList<DBusMenuRow> exportedMenuRows(const StatusItemPresentation& presentation) {
    QList<DBusMenuRow> rows;
    for (const StatusItemMenuPresentation& row : presentation.menuItems) {
        rows.append(DBusMenuRow{row.title, row.beginsSection});
    }
    return rows;
}

class CapsuleWindow final : public QWidget {
public:
    CapsuleWindow(StatusItemHost* host, const DesktopSession& desktop)
        : QWidget(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
          m_host(host) {
        if (desktop.windowManagerIgnoresPlacement()) {
            // Unmanaged, it stays at the top centre where it is put; a utility window is never
            // given the keys.
            setWindowFlag(Qt::X11BypassWindowManagerHint);
        }
        WindowAccessibility::mark(this);
        setObjectName(QStringLiteral("statusCapsule"));
        setFixedSize(capsuleWindowSize);
        setWindowTitle(QStringLiteral("Orris Hollows"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        if (X11CompositorProbe::isCompositing()) {
            setAttribute(Qt::WA_TranslucentBackground);
        } else {
            cutToShape();
        }
    }

    void setHovered(bool hovered) {
        if (m_hovered != hovered) {
            m_hovered = hovered;
            update();
        }
    }

protected:
    // A window manager may give the window another size than it asked for (i3 enforces a minimum
    // floating size): the shape, the painting and the anchor follow the size it really has.
    void resizeEvent(QResizeEvent*) override {
        if (!testAttribute(Qt::WA_TranslucentBackground)) {
            cutToShape();
        }
        m_host->capsuleGeometryChanged();
    }
    void moveEvent(QMoveEvent*) override { m_host->capsuleGeometryChanged(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!testAttribute(Qt::WA_TranslucentBackground)) {
            // The capsule's own colour, opaque: nothing blends it with the desktop.
            painter.fillRect(rect(), QColor(IslandDesignTokens::Surface::capsule.rgb()));
        }
        paintCapsule(painter, rect(), m_hovered);
        m_host->markPresented();
    }
    void enterEvent(QEnterEvent*) override { emit m_host->pointerEntered(); }
    void leaveEvent(QEvent*) override { emit m_host->pointerExited(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint())) {
            emit m_host->clicked(event->button());
        }
        event->accept();
    }

private:
    // Without a compositor a translucent window is black around the pill: cut it to shape.
    void cutToShape() {
        QPainterPath shape;
        shape.addRoundedRect(outerCapsuleRect(QRectF(rect())), 8, 8);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

    StatusItemHost* m_host;
    bool m_hovered = false;
};

} // namespace

StatusItemHost::StatusItemHost(const DesktopSession& desktop, QObject* parent)
    : StatusItemHosting(parent), m_desktop(desktop) {
    // Until the app applies the first presentation (its prompts counted), the item is named after
    // the app, so that nothing on the desktop stands without a name.
    m_presentation.accessibilityLabel = QCoreApplication::applicationName();
    // The capsule's window may follow once the bus has answered: what making it asks the X server
    // is asked now, and answered meanwhile.
    X11Desktop::prepareFloatingWindows();
    // Only on X11: the XEmbed tray is the X server's. Elsewhere the watcher reports none.
    m_trayWatcher = new X11TrayWatcher(this);
    connect(m_trayWatcher, &X11TrayWatcher::trayAvailabilityChanged, this, &StatusItemHost::followHosts);
    m_hostWatcher = new StatusNotifierHostWatcher(QDBusConnection::sessionBus(), this);
    connect(m_hostWatcher, &StatusNotifierHostWatcher::stateChanged, this, &StatusItemHost::followHosts);
    followHosts();
}

StatusItemHost::~StatusItemHost() {
    delete m_capsule;
    delete m_menu;
    delete m_tray;
    delete m_notifierItem;
}

void StatusItemHost::markPresented() {
    if (!m_presented) {
        m_presented = true;
        emit presented();
    }
}

QWidget* StatusItemHost::capsule() const {
    return m_capsule;
}

bool StatusItemHost::usesTray() const {
    return m_tray != nullptr || (m_notifierItem != nullptr && m_notifierItem->isRegistered());
}

void StatusItemHost::followHosts() {
    using Hosts = StatusNotifierHostWatcher::State;
    switch (m_hostWatcher->state()) {
    case Hosts::unknown:
        // A moment at start, until the bus answers: an icon made now could be of the wrong kind.
        break;
    case Hosts::present:
        showNotifierItem();
        break;
    case Hosts::absent:
        // The capsule is asked for first and Qt's choice settled after it (its tray icon asks the
        // bus again), so that the capsule waits for none of it; an icon settles it as it is made.
        if (m_trayWatcher->trayAvailable()) {
            showTrayIcon();
        } else {
            showCapsule();
            if (m_trayWatcher->isConnected()) {
                settleQtTrayIconsOnXEmbed();
            }
        }
        break;
    case Hosts::unreadable:
        // Whether a host runs is not known: an XEmbed icon made now could end up on the bus.
        showCapsule();
        break;
    }
}

void StatusItemHost::showNotifierItem() {
    if (m_notifierItem == nullptr) {
        m_notifierItem = new StatusNotifierItem(QDBusConnection::sessionBus(), QStringLiteral("orris-hollows"),
                                                QStringLiteral("Orris Hollows"), this);
        m_notifierItem->setIcon(trayIconPictures());
        m_notifierItem->setToolTip(m_presentation.accessibilityLabel, m_presentation.accessibilityHelp);
        m_notifierItem->setMenuRows(exportedMenuRows(m_presentation));
        // Queued: following the hosts may delete the item, which is not to happen while it signals.
        connect(m_notifierItem, &StatusNotifierItem::registrationChanged, this, &StatusItemHost::followHosts,
                Qt::QueuedConnection);
        connect(m_notifierItem, &StatusNotifierItem::activated, this,
                [this](QPoint at) { trayClicked(at, Qt::LeftButton); });
        connect(m_notifierItem, &StatusNotifierItem::contextMenuRequested, this,
                [this](QPoint at) { trayClicked(at, Qt::RightButton); });
        // The host draws this menu itself and tells us only which row was chosen.
        connect(m_notifierItem, &StatusNotifierItem::menuRowChosen, this, [this](int index) {
            if (index >= 0 && index < m_presentation.menuItems.size()) {
                emit menuCommandChosen(m_presentation.menuItems.at(index).command);
            }
        });
    }
    switch (m_notifierItem->registration()) {
    case StatusNotifierItem::Registration::accepted:
        removeTrayIcon();
        removeCapsule();
        markPresented();
        break;
    case StatusNotifierItem::Registration::pending:
        // Whatever shows stays until the host has the item.
        break;
    case StatusNotifierItem::Registration::refused:
        // The host will not show it: the capsule keeps the app in reach. No XEmbed icon while a
        // host runs (Qt would put it on the bus).
        if (m_capsule == nullptr) {
            makeCapsule();
        }
        removeTrayIcon();
        break;
    }
}

void StatusItemHost::showTrayIcon() {
    // Made only while no status-notifier host runs: Qt decides once, when its first tray icon is
    // made, whether tray icons go to such a host or to the XEmbed tray.
    if (m_tray == nullptr) {
        m_tray = new QSystemTrayIcon(capsuleIcon(), this);
        m_tray->setToolTip(m_presentation.accessibilityLabel);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Context:
                trayClicked(QCursor::pos(), Qt::RightButton);
                break;
            // Two clicks in quick succession arrive as a click and a double click: each toggles.
            case QSystemTrayIcon::Trigger:
            case QSystemTrayIcon::DoubleClick:
            case QSystemTrayIcon::MiddleClick:
                trayClicked(QCursor::pos(), Qt::LeftButton);
                break;
            default:
                break;
            }
        });
        m_tray->show();
    }
    markPresented();
    removeNotifierItem();
    removeCapsule();
}

void StatusItemHost::removeNotifierItem() {
    delete m_notifierItem;
    m_notifierItem = nullptr;
}

void StatusItemHost::removeTrayIcon() {
    delete m_tray;
    m_tray = nullptr;
}

void StatusItemHost::removeCapsule() {
    delete m_capsule;
}

void StatusItemHost::trayClicked(QPoint at, Qt::MouseButton button) {
    m_lastTrayClick = at.isNull() ? QCursor::pos() : at;
    emit clicked(button, anchorRect().isEmpty() ? frameAround(m_lastTrayClick) : QRect());
}

QRect StatusItemHost::frameAround(QPoint point) {
    return QRect(point - QPoint(capsuleWindowSize.width() / 2, capsuleWindowSize.height() / 2), capsuleWindowSize);
}

void StatusItemHost::showCapsule() {
    if (m_capsule == nullptr) {
        makeCapsule();
    }
    removeNotifierItem();
    removeTrayIcon();
}

void StatusItemHost::makeCapsule() {
    auto* capsule = new CapsuleWindow(this, m_desktop);
    m_capsule = capsule;
    AccessibleText::setName(capsule, m_presentation.accessibilityLabel);
    AccessibleText::setDescription(capsule, m_presentation.accessibilityHelp);
    capsule->setToolTip(m_presentation.accessibilityHelp);
    m_capsuleHome = QRect();
    placeCapsule();
    // A dock that ends after the capsule was placed (the panel whose tray it stands in for)
    // leaves the top of the screen free, and one that starts takes it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        connect(screen, &QScreen::availableGeometryChanged, capsule, [this] { placeCapsule(); });
    }
    capsule->winId();
    X11Desktop::prepareFloatingWindow(capsule->windowHandle());
    // A click on it must leave the keys where the user typed: it is never the active window.
    X11Desktop::refuseKeyboardFocus(capsule->windowHandle());
    capsule->show();
    X11Desktop::requestAllDesktops(capsule->windowHandle());
}

void StatusItemHost::placeCapsule() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (m_capsule == nullptr || screen == nullptr) {
        return;
    }
    const QRect area = X11Desktop::availableGeometry(screen);
    const QPoint home(area.center().x() - m_capsule->width() / 2, area.top() + 4);
    if (m_capsuleHome.isValid() && home == m_capsuleHome.topLeft()) {
        return;
    }
    // Where we put it, before the move reports it: the window manager's first reports of a
    // window's position can lag.
    m_capsuleHome = QRect(home, m_capsule->size());
    m_capsuleFrame = m_capsuleHome;
    m_capsuleReplaced = false;
    m_capsule->move(home);
}

void StatusItemHost::capsuleGeometryChanged() {
    if (m_capsule == nullptr || !m_capsule->isVisible()) {
        return;
    }
    const QRect frame = m_capsule->geometry();
    // Some window managers (i3) map a floating window lower than it asked, by the height of a
    // title bar they do not draw, and larger: ask once more for its place and size, which they
    // then keep.
    if (!m_capsuleReplaced && frame != m_capsuleHome) {
        m_capsuleReplaced = true;
        m_capsuleFrame = m_capsuleHome;
        m_capsule->setGeometry(m_capsuleHome);
        return;
    }
    if (frame.size() == capsuleWindowSize) {
        // Its own size again: it stands where it was put (or is about to).
        m_capsuleFrame = m_capsuleHome;
        return;
    }
    // The window manager chose another size: the capsule is drawn at the middle of what it gave.
    m_capsuleFrame = QRect(frame.center() - QPoint(capsuleWindowSize.width() / 2, capsuleWindowSize.height() / 2),
                           capsuleWindowSize);
}

QRect StatusItemHost::anchorRect() const {
    if (m_capsule != nullptr) {
        return m_capsuleFrame;
    }
    // An XEmbed tray tells where its icon is; a status-notifier host tells only where each click
    // was, and a click's point places only what that click opens (see clicked).
    const QRect geometry = m_tray != nullptr ? m_tray->geometry() : QRect();
    return geometry.isEmpty() ? QRect() : geometry;
}

void StatusItemHost::apply(const StatusItemPresentation& presentation) {
    m_presentation = presentation;
    if (m_tray != nullptr) {
        m_tray->setToolTip(presentation.accessibilityLabel);
    }
    if (m_notifierItem != nullptr) {
        m_notifierItem->setToolTip(presentation.accessibilityLabel, presentation.accessibilityHelp);
        m_notifierItem->setMenuRows(exportedMenuRows(presentation));
    }
    if (m_capsule != nullptr) {
        AccessibleText::setName(m_capsule, presentation.accessibilityLabel);
        AccessibleText::setDescription(m_capsule, presentation.accessibilityHelp);
        m_capsule->setToolTip(presentation.accessibilityHelp);
    }
}

void StatusItemHost::setHovered(bool hovered) {
    if (auto* capsule = static_cast<CapsuleWindow*>(m_capsule.data())) {
        capsule->setHovered(hovered);
    }
}

namespace {

// The menu grabs the keyboard while it is open, so the shortcuts its rows show are run here.
class StatusMenu final : public QMenu {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QKeySequence pressed(event->keyCombination());
        for (QAction* action : actions()) {
            if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
                close();
                action->trigger();
                return;
            }
        }
        QMenu::keyPressEvent(event);
    }
};

} // namespace

void StatusItemHost::showMenu(const StatusItemPresentation& presentation,
                              std::function<void(StatusItemMenuCommand)> onCommand) {
    delete m_menu;
    auto* menu = new StatusMenu();
    m_menu = menu;
    menu->setObjectName(QStringLiteral("statusMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::aboutToHide, this, [] { IdleMemoryRelease::trimSoon(); });
    for (const StatusItemMenuPresentation& row : presentation.menuItems) {
        if (row.beginsSection) {
            menu->addSeparator();
        }
        QAction* action = menu->addAction(row.title);
        if (!row.keyEquivalent.isEmpty()) {
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + row.keyEquivalent.toUpper()));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        const StatusItemMenuCommand command = row.command;
        connect(action, &QAction::triggered, this, [onCommand, command] { onCommand(command); });
    }
    // Anchored like the panel, to the frame we gave the item: a window's reported position lags
    // the window manager, and the menu would open in the screen's corner. A tray that does not say
    // where its icon is has it under the click that asked for it.
    QRect anchor = anchorRect();
    if (anchor.isEmpty() && !m_lastTrayClick.isNull()) {
        anchor = frameAround(m_lastTrayClick);
    }
    const QPoint at = anchor.isEmpty() ? QCursor::pos() : QPoint(anchor.center().x(), anchor.bottom() + 1);
    menu->popup(at);
}

QIcon StatusItemHost::capsuleIcon(bool hovered) {
    QPixmap pixmap(38, 38);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintCapsule(painter, QRectF(0, 0, 38, 38), hovered);
    return QIcon(pixmap);
}
