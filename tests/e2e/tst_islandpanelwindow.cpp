// The panel's window on a real X server, clicked through the server with the real pointer. The
// status controller shows the panel at one size and grows it when the detected workspace's
// prompts arrive; the part it grew by must take clicks like the rest (the toolbar sits there).
// Opening it again is watched from a second connection to the server, as its window manager
// would.
#include "app/IslandPanelWindow.h"

#include "platform/WindowPlacement.h"
#include "ResidentPages.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Another client's view of one window's properties: which of them were written, in order.
class PropertyWatch {
public:
    explicit PropertyWatch(xcb_window_t window) : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0) {
            return;
        }
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        m_ok = true;
    }
    ~PropertyWatch() { xcb_disconnect(m_connection); }
    PropertyWatch(const PropertyWatch&) = delete;
    PropertyWatch& operator=(const PropertyWatch&) = delete;

    bool ok() const { return m_ok; }

    // The names of the properties written since the watch began (or since the last call).
    QStringList written() {
        // A round trip first: every change made before it has been reported by then.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        QStringList names;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                names << atomName(change->atom);
            }
            std::free(event);
        }
        return names;
    }

private:
    QString atomName(xcb_atom_t atom) {
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr), &std::free);
        if (!reply) {
            return QString();
        }
        return QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
    }

    xcb_connection_t* m_connection;
    bool m_ok = false;
};

bool clickAt(const QPoint& global) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                              QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("click"),
                              QStringLiteral("1")}) == 0;
}

// The window's image as it stands, and how many of its pages have their memory.
struct WindowImage {
    const uchar* bits = nullptr;
    QSize size;
    ResidentPages pages;
};

WindowImage windowImage(QWidget& window) {
    WindowImage found;
    QBackingStore* store = window.backingStore();
    const auto* image = store != nullptr ? dynamic_cast<const QImage*>(store->paintDevice()) : nullptr;
    if (image == nullptr || image->isNull()) {
        return found;
    }
    found.bits = image->constBits();
    found.size = image->size();
    found.pages = ResidentPages::of(found.bits, std::size_t(image->sizeInBytes()));
    return found;
}

// A session's own placement, as sway's is: it moves a shown window itself and wants a new X11
// window for each showing. It records what it was asked.
class RecordingPlacement final : public WindowPlacement {
public:
    bool needsNewWindowForEachShowing() const override { return true; }
    void placeBeforeShowing(QWindow* window, const QRect& frame) override {
        beforeShowing.append({window->winId(), frame});
    }
    bool placeShown(QWindow* window, const QRect& frame, Placed placed) override {
        Q_UNUSED(window);
        shown.append(frame);
        // The session's answer comes later, as sway's does.
        QTimer::singleShot(0, [placed = std::move(placed), answer = answer] {
            if (placed) {
                placed(answer);
            }
        });
        return true;
    }

    // What the session answers.
    bool answer = true;
    QList<std::pair<WId, QRect>> beforeShowing;
    QList<QRect> shown;
};

// What the X server says of a window: mapped, unmapped, or none when there is no such window.
std::optional<quint8> mapState(WId window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, xcb_window_t(window)),
                                        nullptr),
        &std::free);
    std::optional<quint8> state;
    if (reply) {
        state = reply->map_state;
    }
    xcb_disconnect(connection);
    return state;
}

} // namespace

class IslandPanelWindowTest : public QObject {
    Q_OBJECT
private slots:
    void aPanelThatGrowsWhileShownTakesClicksInTheNewPart() {
        QPushButton* bottomButton = nullptr;
        IslandPanelWindow window([&bottomButton](QWidget* parent) {
            auto* content = new QWidget(parent);
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addStretch(1);
            bottomButton = new QPushButton(QStringLiteral("Bottom"), content);
            bottomButton->setFixedHeight(40);
            layout->addWidget(bottomButton);
            return content;
        });
        // As the app does: the window exists, ignoring input, before the panel is first opened.
        window.setIgnoresInput(true);
        window.setFrame(QRect(0, 0, 300, 200));
        window.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.orderOut();

        // Opened at another size than it was last shown at.
        window.setFrame(QRect(200, 100, 300, 260));
        window.setIgnoresInput(false);
        window.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(bottomButton, &QPushButton::clicked);
        for (const int height : {260, 400, 150, 450}) {
            window.setFrame(QRect(200, 100, 300, height));
            if (height < 260) {
                continue;
            }
            QTRY_COMPARE(bottomButton->mapToGlobal(QPoint(0, 0)).y(), 100 + height - 40);
            QTest::qWait(200);
            const qsizetype before = clicked.count();
            QVERIFY(clickAt(bottomButton->mapToGlobal(bottomButton->rect().center())));
            QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), before + 1, 5000);
        }
    }

    // The window's image is made, and its memory given, as the window maps, before the first
    // paint needs it; it is kept for the next opening at that size and made anew at another.
    void theWindowImageIsReadyBeforeTheFirstPaint() {
        IslandPanelWindow window([](QWidget* parent) { return new QWidget(parent); });
        window.setIgnoresInput(true);
        window.setFrame(QRect(100, 100, 300, 200));
        window.setIgnoresInput(false);
        window.orderFront();
        // No event has been handled yet: no paint has run.
        const WindowImage first = windowImage(window);
        QCOMPARE(first.size, QSize(300, 200));
        QVERIFY(first.pages.read);
        QVERIFY(first.pages.pages > 0);
        QCOMPARE(first.pages.resident, first.pages.pages);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.orderOut();
        QTRY_VERIFY(!window.windowHandle()->isExposed());

        window.orderFront();
        QCOMPARE(windowImage(window).bits, first.bits);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.orderOut();
        QTRY_VERIFY(!window.windowHandle()->isExposed());

        window.setFrame(QRect(100, 100, 300, 420));
        window.orderFront();
        const WindowImage taller = windowImage(window);
        QCOMPARE(taller.size, QSize(300, 420));
        QVERIFY(taller.pages.read);
        QCOMPARE(taller.pages.resident, taller.pages.pages);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // The window manager reads a window's hints again each time one is written while it manages
    // the window, and it manages the panel from the moment it maps: a panel opened again brings
    // its window up with the hints it had settled while hidden, and writes none of them.
    void openingAgainWritesNoHintsForTheWindowManager() {
        IslandPanelWindow window([](QWidget* parent) { return new QWidget(parent); });
        // As the app opens and closes it: ignoring input until opened, and again while it closes.
        window.setIgnoresInput(true);
        window.setFrame(QRect(100, 100, 300, 200));
        window.setIgnoresInput(false);
        window.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setIgnoresInput(true);
        window.orderOut();
        QTRY_VERIFY(!window.windowHandle()->isExposed());

        PropertyWatch watch(xcb_window_t(window.windowHandle()->winId()));
        QVERIFY(watch.ok());
        window.setFrame(QRect(100, 100, 300, 260));
        window.setIgnoresInput(false);
        window.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(300);
        const QStringList written = watch.written();
        for (const QString& hint :
             {QStringLiteral("WM_HINTS"), QStringLiteral("_MOTIF_WM_HINTS"), QStringLiteral("_NET_WM_WINDOW_TYPE")}) {
            QVERIFY2(!written.contains(hint), qPrintable(written.join(QLatin1Char(' '))));
        }

        // It still ignores input while it closes, and takes it over all of itself when opened.
        window.setIgnoresInput(true);
        QVERIFY(window.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
        window.orderOut();
        window.setIgnoresInput(false);
        window.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    }

    // Where the session places the panel itself: it hears the frame before each showing and moves
    // a shown panel, which then asks the X server for no geometry of its own; the panel shows as a
    // new X11 window each time, made when it hides (so that the window manager knows it before
    // it shows), and keeps its window image.
    void aSessionsPlacementPlacesThePanel() {
        auto placement = std::make_shared<RecordingPlacement>();
        IslandPanelWindow window([](QWidget* parent) { return new QWidget(parent); }, placement);
        window.setIgnoresInput(true);
        window.setFrame(QRect(100, 100, 300, 200));
        window.setIgnoresInput(false);
        window.orderFront();
        const WId first = window.winId();
        QCOMPARE(placement->beforeShowing, (QList<std::pair<WId, QRect>>{{first, QRect(100, 100, 300, 200)}}));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const WindowImage image = windowImage(window);
        QVERIFY(image.bits != nullptr);

        // (The window manager's first report of the window may have had it asked once already.)
        const QRect before = window.geometry();
        window.setFrame(QRect(120, 100, 300, 260));
        QCOMPARE(placement->shown.value(placement->shown.size() - 1), QRect(120, 100, 300, 260));
        QCOMPARE(window.geometry(), before);

        window.orderOut();
        const WId second = window.winId();
        QVERIFY(second != first);
        QCOMPARE(mapState(second), std::optional<quint8>(XCB_MAP_STATE_UNMAPPED));
        QCOMPARE(mapState(first), std::optional<quint8>());

        window.setFrame(QRect(140, 100, 300, 200));
        window.orderFront();
        QCOMPARE(placement->beforeShowing.size(), 2);
        QCOMPARE(placement->beforeShowing.last(), (std::pair<WId, QRect>{second, QRect(140, 100, 300, 200)}));
        QCOMPARE(windowImage(window).bits, image.bits);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.winId(), second);
    }

    // A session that answers it could not place the shown window (it had not taken it in yet)
    // leaves the window to ask the X server for its frame itself.
    void aShownWindowTheSessionCannotPlaceAsksForItsFrameItself() {
        auto placement = std::make_shared<RecordingPlacement>();
        placement->answer = false;
        IslandPanelWindow window([](QWidget* parent) { return new QWidget(parent); }, placement);
        window.setFrame(QRect(100, 100, 300, 200));
        window.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.setFrame(QRect(160, 120, 300, 320));
        QVERIFY(!placement->shown.isEmpty());
        QTRY_COMPARE(window.geometry(), QRect(160, 120, 300, 320));
    }
};

QTEST_MAIN(IslandPanelWindowTest)
#include "tst_islandpanelwindow.moc"
