#include "app/IslandPanelWindow.h"

#include "app/IdleMemoryRelease.h"
#include "panel/island/IslandShadow.h"
#include "panel/island/IslandSurfaceView.h"
#include "panel/PromptPanelWidget.h"
#include "platform/MemoryPages.h"
#include "platform/wayland/SwayIpc.h"
#include "platform/x11/X11CompositorProbe.h"
#include "platform/x11/X11Desktop.h"
#include "widgets/accessibility/WindowAccessibility.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <chrono>

namespace {

// After the launch's own work, well before a user is likely to open the panel.
constexpr std::chrono::milliseconds prepareDelay{1500};
// How long sway may take to know a newly mapped window (long on a busy machine), and how often a
// window is put back after sway moved it on its own.
constexpr std::chrono::milliseconds swayRetryTime{5000};
constexpr std::chrono::milliseconds swayRetryInterval{16};
constexpr int swayPutBacks = 8;
// The pointer crossings a move makes reach the app a little after the move itself.
constexpr std::chrono::milliseconds crossingsSettleTime{150};
// When sway said yes but the window was not seen at its place.
constexpr std::chrono::milliseconds crossingsLongestHold{1000};

} // namespace

IslandPanelWindow::IslandPanelWindow(ContentFactory factory)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_makeContent(std::move(factory)) {
    if (const QString socket = SwayIpc::sessionSocketPath();
        !socket.isEmpty() && X11Desktop::windowManagerIgnoresPlacement()) {
        // sway centres a new floating window: it is asked to move it under the status item once
        // it has taken it in. Left unmanaged instead, the window would stand in its place but
        // never get the keys, which wlroots hands back to the window the compositor focused; on
        // other wlroots compositors the panel therefore opens where they put it.
        m_sway = new SwayIpc(socket, this);
        m_crossingsRelease = new QTimer(this);
        m_crossingsRelease->setSingleShot(true);
        connect(m_crossingsRelease, &QTimer::timeout, this, [this] { m_pointerCrossingsHeld = false; });
    } else if (X11Desktop::isXwayland() && X11Desktop::windowManagerName() == "KWin") {
        // KWin hides the utility windows of an application that is not active, and an X11
        // application is not made active while a native Wayland window holds the keys: the
        // panel would stay hidden. A normal window is shown all the same.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    WindowAccessibility::mark(this);
    setObjectName(QStringLiteral("islandPanel"));
    setWindowTitle(QStringLiteral("Orris Hollows"));
    m_compositing = X11CompositorProbe::isCompositing();
    setAttribute(Qt::WA_TranslucentBackground, m_compositing);
    QTimer::singleShot(prepareDelay, this, [this] {
        if (m_content != nullptr) {
            return;
        }
        // Fonts are left for the first opening: set up now, they would hold some 4 MB while the
        // app waits in the tray.
        if (m_compositing) {
            IslandShadow::prepare();
        }
    });
}

IslandPanelWindow::~IslandPanelWindow() = default;

bool IslandPanelWindow::isVisible() const {
    return QWidget::isVisible();
}

QRect IslandPanelWindow::frame() const {
    return geometry();
}

void IslandPanelWindow::setFrame(const QRect& frame) {
    m_requestedFrame = frame;
    if (geometry() != frame) {
        // Placed by its outer corner (north-west gravity), as the capsule is: with the static
        // gravity a position without the frame gets, i3 shifts a floating window by a frame it
        // does not draw. The panel has no frame, so both mean the same place.
        resize(frame.size());
        placeAt(frame.topLeft());
    }
}

void IslandPanelWindow::orderFront() {
    if (!QWidget::isVisible()) {
        if (m_content == nullptr) {
            makeContent();
        }
        winId();
        applyIgnoresInput(m_ignoresInput);
        X11Desktop::prepareFloatingWindow(windowHandle());
        m_replaced = false;
        show();
        X11Desktop::requestAllDesktops(windowHandle());
        if (m_sway != nullptr) {
            // sway maps the window at the screen's centre and is then asked to move it.
            startSwayPlacement();
        }
        prepareWindowImage();
    }
    raise();
    activateWindow();
    if (QWindow* window = windowHandle()) {
        window->requestActivate();
    }
}

void IslandPanelWindow::prepareWindowImage() {
    // The window's image is made once for a size and kept (see orderOut). The first time, its
    // memory is new to the process: left to the first paint, each of its pages would fault in
    // turn, a few milliseconds in front of the first frame. It is made and given its memory here
    // instead, once the map has gone to the server, while the window manager and the compositor
    // take the window in and the app would only wait for its Expose.
    // Only Qt's X11 backing store hands out its image before a paint begins: on other platforms
    // the paint device is not there to read until then.
    QBackingStore* store = backingStore();
    if (store == nullptr || store->size() == size() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    X11Desktop::flush();
    store->resize(size());
    if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice())) {
        MemoryPages::populateForWriting(image->constBits(), std::size_t(image->sizeInBytes()));
    }
}

void IslandPanelWindow::orderOut() {
    hide();
    // The window's image and the glass drawn for its size are kept: made again, they would cost
    // every opening a few milliseconds (a new shared memory segment and the glass's gradients).
    IdleMemoryRelease::trimSoon();
    // A hidden window takes no input either way. Cleared now, while the window manager no longer
    // watches the window, the flag has nothing left to change (and no answer of the server to
    // wait for) when the panel shows again, which is usually as one that takes input.
    applyIgnoresInput(false);
}

void IslandPanelWindow::setIgnoresInput(bool ignores) {
    m_ignoresInput = ignores;
    // The native window is made here, well ahead of the first opening.
    winId();
    if (QWidget::isVisible()) {
        applyIgnoresInput(ignores);
    }
}

void IslandPanelWindow::applyIgnoresInput(bool ignores) {
    // The window's own flag: changing the widget's flags would hide and re-create the window.
    winId();
    QWindow* window = windowHandle();
    if (window == nullptr || window->flags().testFlag(Qt::WindowTransparentForInput) == ignores) {
        return;
    }
    window->setFlag(Qt::WindowTransparentForInput, ignores);
    if (!ignores) {
        // On X11 a window that takes input again gets an input region of the size its native
        // window has at that moment (a hidden one keeps the size it was last shown at), and the
        // region does not follow later resizes: clicks in the part a panel grew by (its toolbar)
        // would go to the window below. Without a region the whole window takes input, at any
        // size, and nothing needs renewing when it shows or grows: a renewal on a mapped window
        // would rewrite its window manager hints each time, which the window manager reads again.
        X11Desktop::resetInputShape(window);
    }
}

bool IslandPanelWindow::hasOpenPopup() const {
    return QApplication::activePopupWidget() != nullptr;
}

void IslandPanelWindow::rebuildContent() {
    // Content never built stays so: it is built as things are then, when the panel is first measured.
    if (m_content != nullptr) {
        delete m_content;
        m_content = nullptr;
        makeContent();
    }
}

QWidget* IslandPanelWindow::content() {
    if (m_content == nullptr) {
        makeContent();
    }
    if (auto* surface = qobject_cast<IslandSurfaceView*>(m_content)) {
        surface->buildContent();
    }
    return m_content;
}

void IslandPanelWindow::makeContent() {
    m_content = m_makeContent ? m_makeContent(this) : nullptr;
    if (m_content == nullptr) {
        return;
    }
    m_content->setGeometry(rect());
    m_content->show();
    const auto followHeaderLines = [this] {
        if (auto* panel = m_content->findChild<PromptPanelWidget*>()) {
            connect(panel, &PromptPanelWidget::headerLinesHeightChanged, this, [this] {
                if (onHeaderLinesHeightChanged) {
                    onHeaderLinesHeightChanged();
                }
            });
        }
    };
    followHeaderLines();
    if (auto* surface = qobject_cast<IslandSurfaceView*>(m_content)) {
        // Content built after the panel's frame was set: the frame has not counted its lines yet.
        connect(surface, &IslandSurfaceView::contentBuilt, this, [this, followHeaderLines] {
            followHeaderLines();
            if (onHeaderLinesHeightChanged) {
                onHeaderLinesHeightChanged();
            }
        });
        surface->setCompositing(m_compositing);
        if (!m_compositing) {
            // Without a compositor the window shows the island's shape and nothing around it.
            setMask(surface->currentMask());
            connect(surface, &IslandSurfaceView::maskChanged, this, [this](const QRegion& mask) { setMask(mask); });
        }
    }
}

int IslandPanelWindow::headerLinesHeight(int width) {
    // Content not built yet has no lines to measure; it tells when it has been built.
    PromptPanelWidget* panel = m_content != nullptr ? m_content->findChild<PromptPanelWidget*>() : nullptr;
    return panel != nullptr ? panel->headerLinesHeight(width) : 0;
}

int IslandPanelWindow::listRowHeight() {
    // Never builds the content: without it the designed height serves.
    PromptPanelWidget* panel = m_content != nullptr ? m_content->findChild<PromptPanelWidget*>() : nullptr;
    return panel != nullptr ? panel->listRowHeight() : 0;
}

void IslandPanelWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onPointerEntered && !m_pointerCrossingsHeld) {
        onPointerEntered();
    }
}

void IslandPanelWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onPointerExited && !m_pointerCrossingsHeld) {
        onPointerExited();
    }
}

void IslandPanelWindow::startSwayPlacement() {
    m_swayRetryDeadline.setRemainingTime(swayRetryTime);
    m_swayPutBacksLeft = swayPutBacks;
    askSwayForPlace();
}

void IslandPanelWindow::askSwayForPlace() {
    // The pointer crossings of the window's way there say nothing of the user's.
    m_pointerCrossingsHeld = true;
    m_crossingsRelease->stop();
    if (m_swayAsking) {
        m_swayAskAgain = true;
        return;
    }
    m_swayAsking = true;
    m_swayAskAgain = false;
    const QByteArray command = QStringLiteral("[id=%1] floating enable, move absolute position %2 %3")
                                   .arg(winId())
                                   .arg(m_requestedFrame.x())
                                   .arg(m_requestedFrame.y())
                                   .toLatin1();
    QPointer<IslandPanelWindow> self(this);
    m_sway->runCommand(command, [self](bool success) {
        if (self) {
            self->swayAnswered(success);
        }
    });
}

void IslandPanelWindow::swayAnswered(bool success) {
    m_swayAsking = false;
    if (!QWidget::isVisible()) {
        m_pointerCrossingsHeld = false;
        return;
    }
    if (!success && !m_swayRetryDeadline.hasExpired()) {
        // The window is sway's only once it has taken in the map, a little after the request:
        // until then no window matches, and the command is sent again a frame later.
        QPointer<IslandPanelWindow> self(this);
        QTimer::singleShot(swayRetryInterval, this, [self] {
            if (self && self->QWidget::isVisible() && !self->m_swayAsking) {
                self->askSwayForPlace();
            }
        });
        return;
    }
    if (success && m_swayAskAgain) {
        // Moved off its place (sway centres a floating window whose size changes) after the
        // request went out.
        askSwayForPlace();
        return;
    }
    // The move reaches the window a little after sway answers: seen there, the window lets the
    // crossings through a moment later (moveEvent), at the latest after a longer wait.
    m_crossingsRelease->start(success && pos() != m_requestedFrame.topLeft() ? crossingsLongestHold
                                                                             : crossingsSettleTime);
}

void IslandPanelWindow::placeAt(const QPoint& topLeft) {
    if (m_sway != nullptr && QWidget::isVisible()) {
        startSwayPlacement();
        return;
    }
    winId();
    if (QWindow* window = windowHandle()) {
        window->setFramePosition(topLeft);
    } else {
        move(topLeft);
    }
}

void IslandPanelWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!QWidget::isVisible() || m_requestedFrame.isNull()) {
        return;
    }
    if (m_sway != nullptr) {
        if (pos() == m_requestedFrame.topLeft()) {
            if (!m_swayAsking) {
                m_crossingsRelease->start(crossingsSettleTime);
            }
        } else if (m_swayPutBacksLeft > 0) {
            // sway centres a floating window when it maps it and again whenever the window's
            // size changes: it is put back.
            --m_swayPutBacksLeft;
            askSwayForPlace();
        }
        return;
    }
    // Some window managers (i3) map a floating window lower than it asked, by the height of a
    // title bar they do not draw: ask once more for the place, which they then keep.
    if (!m_replaced && pos() != m_requestedFrame.topLeft()) {
        m_replaced = true;
        placeAt(m_requestedFrame.topLeft());
    }
}

void IslandPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content != nullptr) {
        m_content->setGeometry(rect());
    }
}
