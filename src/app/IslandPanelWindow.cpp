#include "app/IslandPanelWindow.h"

#include "app/IdleMemoryRelease.h"
#include "config/BackgroundWork.h"
#include "panel/island/IslandShadow.h"
#include "panel/island/IslandSurfaceView.h"
#include "panel/PromptPanelWidget.h"
#include "platform/MemoryPages.h"
#include "platform/WindowPlacement.h"
#include "platform/x11/X11CompositorProbe.h"
#include "platform/x11/X11Desktop.h"
#include "widgets/accessibility/WindowAccessibility.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <chrono>

namespace {

// After the launch's own work, well before a user is likely to open the panel.
constexpr std::chrono::milliseconds prepareDelay{1500};

} // namespace

IslandPanelWindow::IslandPanelWindow(ContentFactory factory, std::shared_ptr<WindowPlacement> placement)
    : m_makeContent(std::move(factory)),
      m_placement(placement ? std::move(placement) : std::make_shared<WindowPlacement>()) {
    setWindowFlags(m_placement->panelWindowFlags());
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
        // app waits in the tray. The shadow's blur is some milliseconds of arithmetic on an image:
        // off the interface thread, which would wait for it only if the panel opened meanwhile.
        if (m_compositing) {
            BackgroundWork::pool()->start([] { IslandShadow::prepare(); });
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
    // A session that places the window itself moves a shown one; Qt's geometry follows when the
    // window manager has done it.
    if (QWidget::isVisible() && askPlacement(frame)) {
        return;
    }
    applyFrame(frame);
}

bool IslandPanelWindow::askPlacement(const QRect& frame) {
    return m_placement->placeShown(
        windowHandle(), frame, [self = QPointer<IslandPanelWindow>(this), frame](bool placed) {
            // Refused (the session had not taken the window in yet, or lost it): the window asks for
            // the frame itself, unless another has been asked for since.
            if (!placed && self != nullptr && self->QWidget::isVisible() && self->m_requestedFrame == frame) {
                self->applyFrame(frame);
            }
        });
}

void IslandPanelWindow::applyFrame(const QRect& frame) {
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
        m_placement->placeBeforeShowing(windowHandle(), m_requestedFrame);
        m_replaced = false;
        show();
        X11Desktop::requestAllDesktops(windowHandle());
        X11Desktop::flush();
        if (auto* surface = qobject_cast<IslandSurfaceView*>(m_content)) {
            // Made beside the interface thread while the window maps, on any session.
            surface->prepareGlass();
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
    // instead, once the map has gone to the server (orderFront flushed it), while the window
    // manager and the compositor take the window in and the app would only wait for its Expose.
    // Only Qt's X11 backing store hands out its image before a paint begins: on other platforms
    // the paint device is not there to read until then.
    QBackingStore* store = backingStore();
    if (store == nullptr || store->size() == size() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return;
    }
    store->resize(size());
    if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice())) {
        MemoryPages::populateForWriting(image->constBits(), std::size_t(image->sizeInBytes()));
    }
}

void IslandPanelWindow::orderOut() {
    hide();
    // The window's image is kept: made again, it would cost every opening a few milliseconds (a
    // new shared memory segment, whose pages the X server too faults in anew). The glass is not
    // (see IslandSurfaceView::prepareGlass).
    IdleMemoryRelease::trimSoon();
    // A hidden window takes no input either way. Cleared now, while the window manager no longer
    // watches the window, the flag has nothing left to change (and no answer of the server to
    // wait for) when the panel shows again, which is usually as one that takes input.
    applyIgnoresInput(false);
    if (m_placement->needsNewWindowForEachShowing()) {
        // The new native window is made now: the window manager has taken note of it long before
        // it shows, and hears what is set on it before then.
        if (QWindow* window = windowHandle()) {
            window->destroy();
        }
        winId();
    }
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
    // Measured on the content, built for it as the panel first opens: built after the first frame
    // instead, its lines would grow the panel a moment after it showed, and move one that opens
    // upward from a bar along the bottom of the screen.
    QWidget* built = content();
    PromptPanelWidget* panel = built != nullptr ? built->findChild<PromptPanelWidget*>() : nullptr;
    return panel != nullptr ? panel->headerLinesHeight(width) : 0;
}

int IslandPanelWindow::listRowHeight() {
    // Never builds the content: without it the designed height serves.
    PromptPanelWidget* panel = m_content != nullptr ? m_content->findChild<PromptPanelWidget*>() : nullptr;
    return panel != nullptr ? panel->listRowHeight() : 0;
}

void IslandPanelWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onPointerEntered) {
        onPointerEntered();
    }
}

void IslandPanelWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onPointerExited) {
        onPointerExited();
    }
}

void IslandPanelWindow::placeAt(const QPoint& topLeft) {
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
    // Some window managers map a window elsewhere than it asked: i3 lower, by the height of a
    // title bar it does not draw; sway at the centre when its rules for the place did not run for
    // it. Asked once more, they keep it there.
    if (!m_replaced && pos() != m_requestedFrame.topLeft()) {
        m_replaced = true;
        if (!askPlacement(m_requestedFrame)) {
            placeAt(m_requestedFrame.topLeft());
        }
    }
}

void IslandPanelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content != nullptr) {
        m_content->setGeometry(rect());
    }
}
